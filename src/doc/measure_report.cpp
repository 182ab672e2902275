// The read-outs as one JSON line. Numbers are written as numbers (NaN as null); texts from the
// driver files and the unit names are escaped, the code-page-437 micro sign as U+00B5.
#include "doc/measure_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "dsp/fft.h"
#include "dsp/measurement.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "platform/clock.h"
#include "screen/analyst_readout.h"
#include "screen/measure_readout.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"

namespace {

// A JSON text written front to back: each member or element is put after a comma unless it
// opens its object or array.
struct JsonWriter {
    std::string text;
    bool first = true; // nothing yet in the object or array just opened

    void Raw(const char* format, ...) {
        char part[256];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(part, sizeof part, format, args);
        va_end(args);
        if (n > 0) text.append(part, n < (int)sizeof part ? (size_t)n : sizeof part - 1);
    }
    // The next member's name (nullptr for an array's element), after a comma where one is due.
    void Next(const char* name) {
        if (!first) text.push_back(',');
        first = false;
        if (name) Raw("\"%s\":", name);
    }
    void Open(const char* name, char bracket) {
        Next(name);
        text.push_back(bracket);
        first = true;
    }
    void Close(char bracket) {
        text.push_back(bracket);
        first = false;
    }
    void Number(const char* name, double value) {
        Next(name);
        if (std::isfinite(value))
            Raw("%.10g", value);
        else
            text.append("null");
    }
    void Null(const char* name) {
        Next(name);
        text.append("null");
    }
    void Text(const char* name, const char* value) {
        Next(name);
        text.push_back('"');
        for (const char* c = value; *c; c++) {
            const unsigned char b = static_cast<unsigned char>(*c);
            if (b == '"' || b == '\\')
                Raw("\\%c", b);
            else if (b == 0xE6)
                text.append("\\u00b5"); // the micro sign of dBµ
            else if (b < 0x20 || b >= 0x7F)
                Raw("\\u%04x", b);
            else
                text.push_back(static_cast<char>(b));
        }
        text.push_back('"');
    }
};

double LineHz(double line) {
    const SpanEntry& span = SelectedSpan();
    return LineFrequency(span, line) * MultiplierFactor(span.multiplier);
}

void Cursor(JsonWriter* json, const int16_t* levels, const char* name, int16_t line) {
    const int16_t bin = line < 0 ? 0 : (line > SPECTRUM_BINS - 1 ? SPECTRUM_BINS - 1 : line);
    json->Open(name, '{');
    json->Number("hz", LineHz(bin));
    json->Number("db", levels != nullptr ? levels[bin] / 10.0 - 100.0 : NAN);
    json->Close('}');
}

// The noise density and the band power between the cursors, each with its unit, and the last
// verdict of the limit mask (null without one).
void AnalystTools(JsonWriter* json, const Spectrum& spectrum) {
    NoiseDensity d;
    const int status = MeasureShownNoise(spectrum, &d);
    const char* unit = "";
    const double density = NoiseDensityInUnit(d, &unit);
    json->Open("noise_density", '{');
    json->Number("value", density);
    json->Text("unit", unit);
    json->Text("status", status == NOISE_OK                ? "ok"
                         : status == NOISE_COMPLEX_AVERAGE ? "complex average"
                                                           : "no data");
    json->Close('}');
    const int position = RefUnitPosition(settings.ref_unit);
    json->Open("band_power", '{');
    json->Number("value", BandPowerInUnit(spectrum, loop.cursor1_line, loop.cursor2_line));
    json->Text("unit", ref_unit_names[position >= 0 ? position : 0]);
    json->Close('}');
    const MaskVerdict* v = LastMaskVerdict();
    if (v == nullptr) {
        json->Null("mask");
        return;
    }
    json->Open("mask", '{');
    json->Text("file", MaskName());
    json->Next("pass");
    json->text.append(v->pass ? "true" : "false");
    json->Number("worst_margin_db", v->judged_lines > 0 ? v->worst_margin_db : NAN);
    json->Number("worst_hz", v->judged_lines > 0 ? v->worst_hz : NAN);
    json->Number("failed_lines", v->failed_lines);
    json->Number("judged_lines", v->judged_lines);
    json->Close('}');
}

} // namespace

std::string MeasureReportLine(const Spectrum& spectrum) {
    Measurement m;
    MeasureShownSpectrum(spectrum, &m);
    // Too noisy: the tone is there, ENOB (and what the noise hides) is not.
    const bool tone = m.status == MEASURE_OK || m.status == MEASURE_TOO_NOISY;
    const ClockTime now = ClockNow();
    const int unit = RefUnitPosition(settings.ref_unit);
    JsonWriter json;
    json.Open(nullptr, '{');
    json.Next("time");
    json.Raw("\"%04d-%02d-%02dT%02d:%02d:%02d\"", now.year, now.month, now.day, now.hour,
             now.minute, now.second);
    json.Number("records", spectrum.records_processed);
    json.Text("model", scope_driver.model);
    json.Number("span_hz", SpanTopHz(SelectedSpan()));
    // The scale in force at the probe tip (what the instrument took, which the levels are
    // corrected to) and its probe setting, null when the instrument was not asked.
    const VerticalTaken& vertical = VerticalInForce();
    json.Number("probe", vertical.known ? vertical.probe : NAN);
    json.Number("scale_v_div", vertical.known
                                   ? vertical.scale
                                   : std::strtod(SelectedRefLevel().vert_scale, nullptr));
    json.Number("reconnects", LinkReconnects());
    json.Text("window", TableEntry(window_names, settings.window_type));
    json.Text("unit", ref_unit_names[unit >= 0 ? unit : 0]);
    json.Text("status", MeasureStatusText(m.status));
    json.Text("method", MeasureMethodText(m.method));
    json.Next("clipped");
    json.text.append(m.clipped ? "true" : "false");
    json.Number("fundamental_hz", tone ? m.fundamental_hz : NAN);
    json.Number(
        "fundamental_level",
        tone ? DbInReferenceUnit(m.fundamental_db, SelectedRefLevel().volts_pp, settings.ref_unit)
             : NAN);
    json.Number("fundamental_db", tone ? m.fundamental_db : NAN);
    json.Number("thd_percent", m.thd_percent);
    json.Number("thd_upper_percent", m.thd_upper_percent);
    json.Number("thd_n_percent", m.thd_n_percent);
    json.Number("sinad_db", m.sinad_db);
    json.Number("snr_db", m.snr_db);
    json.Number("sfdr_db", m.sfdr_db);
    json.Number("enob_bits", m.enob_bits);
    json.Number("enob_signal_bits", m.enob_signal_bits);
    if (tone) {
        json.Open("harmonics", '[');
        for (int i = 0; i < m.harmonic_count; i++) {
            json.Open(nullptr, '{');
            json.Number("n", m.harmonics[i].n);
            json.Number("hz", m.harmonics[i].hz);
            json.Number("dbc", m.harmonics[i].dbc);
            json.Close('}');
        }
        json.Close(']');
    } else {
        json.Null("harmonics");
    }
    Cursor(&json, spectrum.spectrum_level, "cursor1", loop.cursor1_line);
    Cursor(&json, spectrum.spectrum_level, "cursor2", loop.cursor2_line);
    // The header's THD, where the design measures one: cursors on peaks, THD and the detector on.
    const bool readout_thd =
        settings.cursor_on_peaks && settings.thd_enabled && settings.peaks_enabled;
    json.Number("thd_readout_percent", readout_thd ? spectrum.thd_percent : NAN);
    json.Number("thd_readout_harmonics", readout_thd ? spectrum.thd_harmonics : NAN);
    if (settings.peaks_enabled) {
        json.Open("peaks", '[');
        for (int i = 0; i < spectrum.peak_count && i < MAX_PEAKS; i++) {
            json.Open(nullptr, '{');
            json.Number("hz", LineHz(spectrum.peak_table[i].bin));
            json.Number("db", spectrum.peak_table[i].level / 10.0 - 100.0);
            json.Close('}');
        }
        json.Close(']');
    } else {
        json.Null("peaks");
    }
    AnalystTools(&json, spectrum);
    json.Close('}');
    return json.text;
}
