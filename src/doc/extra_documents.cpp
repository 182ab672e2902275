// The CSV spectrum data and the PNG screen picture.
#include "doc/extra_documents.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "doc/document.h"
#include "dsp/fft.h"
#include "dsp/measurement.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/png.h"
#include "screen/analyser_display.h"
#include "screen/measure_readout.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/settings.h"

namespace {

struct DataOutput {
    HostDocFile file;
    bool failed;
};

void Say(DataOutput* out, const char* format, ...) {
    if (out->failed) return;
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof line) ||
        !HostDocWrite(&out->file, line, static_cast<size_t>(n)))
        out->failed = true;
}

// A text of the screen in UTF-8: the code-page-437 µ becomes U+00B5.
void ToUtf8(const char* in, char* out, size_t size) {
    size_t n = 0;
    for (; *in && n + 3 < size; in++) {
        if (static_cast<uint8_t>(*in) == 0xE6) {
            out[n++] = static_cast<char>(0xC2);
            out[n++] = static_cast<char>(0xB5);
        } else {
            out[n++] = *in;
        }
    }
    out[n] = 0;
}

// While the measurement read-out is on, its figures, named as in the report line.
void WriteMeasurement(DataOutput* out, const Spectrum& spectrum, const char* unit) {
    if (!MeasureReadoutShown()) return;
    Measurement m;
    MeasureShownSpectrum(spectrum, &m);
    Say(out, "# measurement status: %s\n", MeasureStatusText(m.status));
    Say(out, "# measurement method: %s\n", MeasureMethodText(m.method));
    Say(out, "# measurement clipped: %s\n", m.clipped ? "true" : "false");
    if (m.status != MEASURE_OK && m.status != MEASURE_TOO_NOISY) return;
    const double level =
        DbInReferenceUnit(m.fundamental_db, SelectedRefLevel().volts_pp, settings.ref_unit);
    Say(out, "# measurement fundamental_hz: %.10g\n", m.fundamental_hz);
    Say(out, "# measurement fundamental_level: %.6g %s\n", level, unit);
    // A figure that cannot be known is "null", as in the report line.
    const struct {
        const char* name;
        const char* format;
        double value;
    } figures[] = {
        {"thd_percent", "%.4f", m.thd_percent},
        {"thd_upper_percent", "%.4f", m.thd_upper_percent},
        {"thd_n_percent", "%.4f", m.thd_n_percent},
        {"sinad_db", "%.2f", m.sinad_db},
        {"snr_db", "%.2f", m.snr_db},
        {"sfdr_db", "%.2f", m.sfdr_db},
        {"enob_bits", "%.3f", m.enob_bits},
        {"enob_signal_bits", "%.3f", m.enob_signal_bits},
    };
    for (const auto& f : figures) {
        char number[32] = "null";
        if (std::isfinite(f.value)) std::snprintf(number, sizeof number, f.format, f.value);
        Say(out, "# measurement %s: %s\n", f.name, number);
    }
    for (int i = 0; i < m.harmonic_count; i++) {
        const MeasureHarmonic& h = m.harmonics[i];
        if (std::isnan(h.dbc))
            Say(out, "# measurement harmonic %d: %.10g Hz, below the noise\n", h.n, h.hz);
        else
            Say(out, "# measurement harmonic %d: %.10g Hz, %.2f dBc\n", h.n, h.hz, h.dbc);
    }
}

void WriteComments(DataOutput* out, const Spectrum& spectrum) {
    const ClockTime now = ClockNow();
    const SpanEntry& span = SelectedSpan();
    char ref[2 * REF_TEXT_SIZE];
    const char* text = RefLevelText(settings.ref_level_index);
    while (*text == ' ')
        text++;
    ToUtf8(text, ref, sizeof ref);
    const char* avg = TableEntry(average_type_names, settings.average_type);

    Say(out, "# Orvante spectrum data\n");
    Say(out, "# model: %s\n", scope_driver.model);
    const char* prefix = span.multiplier == 'K' ? "k" : (span.multiplier == 'M' ? "M" : "");
    Say(out, "# span: 0 to %g %sHz in 512 lines of %.10g Hz\n",
        static_cast<double>(span.full_scale), prefix, LineFrequencyHz(1));
    Say(out, "# window: %s\n", TableEntry(window_names, settings.window_type));
    if (settings.auto_average)
        Say(out, "# averaging: %s, length AUTO\n", avg);
    else
        Say(out, "# averaging: %s, length %d\n", avg, static_cast<int>(settings.average_count));
    char unit[2 * REF_TEXT_SIZE] = "";
    for (int i = 0; i < REF_UNIT_COUNT; i++)
        if (ref_unit_codes[i] == settings.ref_unit) ToUtf8(ref_unit_names[i], unit, sizeof unit);
    Say(out, "# reference (0 dB): %s, unit %s\n", ref, unit);
    WriteMeasurement(out, spectrum, unit);
    Say(out, "# date and time: %04d-%02d-%02d %02d:%02d:%02d\n", now.year, now.month, now.day,
        now.hour, now.minute, now.second);
    if (settings.peaks_enabled)
        Say(out, "# peaks: %d, by %s\n", static_cast<int>(spectrum.peak_count),
            settings.peaks_by_frequency ? "frequency" : "magnitude");
    else
        Say(out, "# peaks: detector disabled\n");
}

// The hold and reference traces that are on, each a column after the design's three.
struct TraceColumns {
    int count;
    const char* names[EXTRA_TRACES];
    const int16_t* levels[EXTRA_TRACES];
    int16_t reference[TRACE_LINES];
};
constexpr const char* TRACE_COLUMN_NAMES[EXTRA_TRACES] = {"max_hold_db", "min_hold_db",
                                                          "reference_db"};

void CollectTraceColumns(TraceColumns* c) {
    c->count = 0;
    for (int t = 0; t < EXTRA_TRACES; t++) {
        if (!TraceShown(t)) continue;
        c->names[c->count] = TRACE_COLUMN_NAMES[t];
        c->levels[c->count++] = TraceLevels(t, SelectedRefLevel().volts_pp, c->reference);
    }
}

// One row: frequency in Hz, level in dB relative to the reference, level in the unit, and the
// traces' levels in dB relative to the reference; after the prefix ("" for a spectrum row,
// "# " for a peak row).
void WriteRow(DataOutput* out, const char* prefix, int bin, int16_t level,
              const TraceColumns* traces) {
    const bool volts = settings.ref_unit == REF_UNIT_VPP || settings.ref_unit == REF_UNIT_VEFF;
    Say(out, volts ? "%s%.10g,%.1f,%.6g" : "%s%.10g,%.1f,%.2f", prefix, LineFrequencyHz(bin),
        level / 10.0 - 100.0, LevelInReferenceUnit(level));
    for (int i = 0; traces && i < traces->count; i++)
        Say(out, ",%.1f", traces->levels[i][bin] / 10.0 - 100.0);
    Say(out, "\n");
}

} // namespace

double LineFrequencyHz(int bin) {
    const SpanEntry& span = SelectedSpan();
    return LineFrequency(span, bin) * MultiplierFactor(span.multiplier);
}

double LevelInReferenceUnit(int16_t level) {
    return DbInReferenceUnit(level / 10.0 - 100.0, SelectedRefLevel().volts_pp, settings.ref_unit);
}

void ReferenceUnitColumn(char* name) {
    const int16_t unit = settings.ref_unit;
    if (unit > REF_UNIT_DBU)
        std::snprintf(name, 24, "level_dBm_%dohm", static_cast<int>(unit));
    else
        std::strcpy(name, unit == REF_UNIT_VPP
                              ? "level_Vpp"
                              : (unit == REF_UNIT_VEFF ? "level_Veff" : "level_dBuV"));
}

int16_t WriteSpectrumData(const Spectrum& spectrum, const char* path) {
    DataOutput out = {{}, false};
    if (HostDocCreate(path, &out.file) != HOST_DOC_OK) return DATA_CANNOT_CREATE;
    WriteComments(&out, spectrum);
    char column[24];
    ReferenceUnitColumn(column);
    static TraceColumns traces;
    CollectTraceColumns(&traces);
    Say(&out, "frequency_hz,level_db,%s", column);
    for (int i = 0; i < traces.count; i++)
        Say(&out, ",%s", traces.names[i]);
    Say(&out, "\n");
    for (int k = 0; k < SPECTRUM_BINS && !out.failed; k++)
        WriteRow(&out, "", k, spectrum.spectrum_level[k], &traces);
    // The peak table as comment lines, so that a reader that skips comments (pandas with
    // comment='#') reads the spectrum rows alone.
    if (settings.peaks_enabled) {
        Say(&out, "# peak_frequency_hz,peak_level_db,peak_%s\n", column);
        for (int i = 0; i < spectrum.peak_count && i < MAX_PEAKS && !out.failed; i++)
            WriteRow(&out, "# ", spectrum.peak_table[i].bin, spectrum.peak_table[i].level, nullptr);
    }
    if (!PublishDocument(&out.file, path, !out.failed)) out.failed = true;
    return out.failed ? DATA_WRITE_FAILED : DATA_OK;
}

int16_t WriteScreenPng(const char* path) {
    HostDocFile file;
    if (HostDocCreate(path, &file) != HOST_DOC_OK) return DATA_CANNOT_CREATE;
    bool ok = WritePngDocument(&file);
    if (!PublishDocument(&file, path, ok)) ok = false;
    return ok ? DATA_OK : DATA_WRITE_FAILED;
}
