// The read-outs as one JSON line. Numbers are written as numbers (NaN as null); texts from the
// driver files and the unit names are escaped, the code-page-437 micro sign as U+00B5.
#include "doc/measure_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "dsp/fft.h"
#include "dsp/measurement.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/window.h"
#include "platform/clock.h"
#include "screen/measure_readout.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"

namespace {

void Add(std::string* out, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) out->append(text, n < (int)sizeof text ? (size_t)n : sizeof text - 1);
}

void Number(std::string* out, const char* name, double value) {
    if (std::isfinite(value))
        Add(out, "\"%s\":%.10g", name, value);
    else
        Add(out, "\"%s\":null", name);
}

void Text(std::string* out, const char* name, const char* text) {
    Add(out, "\"%s\":\"", name);
    for (const char* c = text; *c; c++) {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == '"' || b == '\\')
            Add(out, "\\%c", b);
        else if (b == 0xE6)
            out->append("\\u00b5"); // the micro sign of dBµ
        else if (b < 0x20 || b >= 0x7F)
            Add(out, "\\u%04x", b);
        else
            out->push_back(static_cast<char>(b));
    }
    out->push_back('"');
}

double LineHz(double line) {
    const SpanEntry& span = SelectedSpan();
    return LineFrequency(span, line) * MultiplierFactor(span.multiplier);
}

void Cursor(std::string* out, const char* name, int16_t line) {
    const int16_t bin = line < 0 ? 0 : (line > SPECTRUM_BINS - 1 ? SPECTRUM_BINS - 1 : line);
    const double db = spectrum_level != nullptr ? spectrum_level[bin] / 10.0 - 100.0 : NAN;
    Add(out, "\"%s\":{", name);
    Number(out, "hz", LineHz(bin));
    out->push_back(',');
    Number(out, "db", db);
    out->push_back('}');
}

} // namespace

std::string MeasureReportLine() {
    Measurement m;
    MeasureShownSpectrum(&m);
    const bool tone = m.status == MEASURE_OK;
    const ClockTime now = ClockNow();
    const int unit = RefUnitPosition(settings.ref_unit);
    std::string out = "{";
    Add(&out, "\"time\":\"%04d-%02d-%02dT%02d:%02d:%02d\",", now.year, now.month, now.day, now.hour,
        now.minute, now.second);
    Add(&out, "\"records\":%lu,", static_cast<unsigned long>(records_processed));
    Text(&out, "model", scope_driver.model);
    out.push_back(',');
    Number(&out, "span_hz", SpanTopHz(SelectedSpan()));
    out.push_back(',');
    Text(&out, "window", TableEntry(window_names, settings.window_type));
    out.push_back(',');
    Text(&out, "unit", unit >= 0 ? ref_unit_names[unit] : ref_unit_names[0]);
    out.push_back(',');
    Text(&out, "status", tone ? "ok" : "no tone");
    out.push_back(',');
    Number(&out, "fundamental_hz", tone ? m.fundamental_hz : NAN);
    out.push_back(',');
    Number(&out, "fundamental_level",
           tone
               ? DbInReferenceUnit(m.fundamental_db, SelectedRefLevel().volts_pp, settings.ref_unit)
               : NAN);
    out.push_back(',');
    Number(&out, "fundamental_db", m.fundamental_db);
    out.push_back(',');
    Number(&out, "thd_percent", m.thd_percent);
    out.push_back(',');
    Number(&out, "thd_n_percent", m.thd_n_percent);
    out.push_back(',');
    Number(&out, "sinad_db", m.sinad_db);
    out.push_back(',');
    Number(&out, "snr_db", m.snr_db);
    out.push_back(',');
    Number(&out, "enob_bits", m.enob_bits);
    out.push_back(',');
    Number(&out, "window_limit_db", m.window_limit_db);
    out.append(",\"harmonics\":");
    if (!tone) {
        out.append("null");
    } else {
        out.push_back('[');
        for (int i = 0; i < m.harmonic_count; i++) {
            Add(&out, "%s{\"n\":%d,", i ? "," : "", m.harmonics[i].n);
            Number(&out, "hz", m.harmonics[i].hz);
            out.push_back(',');
            Number(&out, "dbc", m.harmonics[i].dbc);
            out.push_back('}');
        }
        out.push_back(']');
    }
    out.push_back(',');
    Cursor(&out, "cursor1", loop.cursor1_line);
    out.push_back(',');
    Cursor(&out, "cursor2", loop.cursor2_line);
    out.push_back(',');
    Number(&out, "thd_readout_percent", thd_percent);
    Add(&out, ",\"thd_readout_harmonics\":%d", thd_harmonics);
    out.append(",\"peaks\":");
    if (!settings.peaks_enabled) {
        out.append("null");
    } else {
        out.push_back('[');
        for (int i = 0; i < peak_count && i < MAX_PEAKS; i++) {
            out.append(i ? ",{" : "{");
            Number(&out, "hz", LineHz(peak_table[i].bin));
            out.push_back(',');
            Number(&out, "db", peak_table[i].level / 10.0 - 100.0);
            out.push_back('}');
        }
        out.push_back(']');
    }
    out.push_back('}');
    return out;
}
