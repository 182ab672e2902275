// A settings change sent to the instrument, with the record that completes it processed.
#include "screen/scope_settings.h"

#include "dsp/fft.h"
#include "link/dialogue.h"
#include "screen/measure_readout.h"
#include "state/settings.h"

void ApplyScopeSettings(Spectrum* spectrum, int item) {
    if (!SendScopeSettings(item, spectrum->sample_buffer)) return;
    LoadSamples(spectrum, spectrum->sample_buffer);
    ProcessRecord(spectrum, 1, settings.average_type, settings.auto_average);
    FitShownRecord(*spectrum, spectrum->sample_buffer, 1, settings.average_type,
                   settings.auto_average);
    RequestRecord();
}
