// A settings change sent to the instrument, with the record that completes it processed.
#include "screen/scope_settings.h"

#include "dsp/fft.h"
#include "link/dialogue.h"
#include "screen/measure_readout.h"
#include "state/settings.h"
#include "ui/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The row and the scale last said, so that each scale the instrument takes instead of a row's
// is said once.
struct ScaleNotice {
    int row = -1;
    double scale = 0.0;
};
ScaleNotice notice;

} // namespace

void FormatVoltsPerDivision(double v, char* out, size_t n) {
    // 2.0E-2, as the instrument writes it: one decimal, the exponent without leading zeros.
    char text[16];
    snprintf(text, sizeof text, "%.1E", v);
    char* e = strchr(text, 'E');
    if (!e) {
        snprintf(out, n, "%s", text);
        return;
    }
    int exponent = atoi(e + 1);
    *e = 0;
    snprintf(out, n, "%sE%d", text, exponent);
}

void SayScaleTaken() {
    if (!VerticalDiffers()) {
        notice = ScaleNotice{};
        return;
    }
    const VerticalTaken& v = VerticalInForce();
    if (notice.row == settings.ref_level_index && notice.scale == v.scale) return;
    notice = ScaleNotice{settings.ref_level_index, v.scale};
    char taken[40], asked[40];
    FormatVoltsPerDivision(v.scale, taken, sizeof taken);
    FormatVoltsPerDivision(v.asked, asked, sizeof asked);
    std::printf("TekScope takes %s V/div at its %dX probe setting, not the %s V/div of the "
                "reference level: levels are corrected to the scale in force.\n",
                taken, v.probe, asked);
    char line1[96];
    snprintf(line1, sizeof line1, "TekScope takes %s V/div at its %dX probe", taken, v.probe);
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, line1,
                "setting: levels are corrected. Press Esc.");
}

void TakeSettingsRecord(Spectrum* spectrum) {
    const float gain = SampleGain();
    LoadSamples(spectrum, spectrum->sample_buffer, gain);
    ProcessRecord(spectrum, 1, settings.average_type, settings.auto_average);
    FitShownRecord(*spectrum, spectrum->sample_buffer, 1, settings.average_type,
                   settings.auto_average, gain);
    RequestRecord();
}

void ApplyScopeSettings(Spectrum* spectrum, int item) {
    const bool synchronised = SendScopeSettings(item, spectrum->sample_buffer);
    if (synchronised) TakeSettingsRecord(spectrum);
    if (item == SCOPE_VERTICAL || item == SCOPE_ALL) SayScaleTaken();
}
