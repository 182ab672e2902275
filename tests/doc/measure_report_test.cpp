// The report line, read back by Python's json module, and the measurement's comment lines in
// the CSV document.
#include "doc/measure_report.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "common/tone_record.h"
#include "doc/extra_documents.h"
#include "doc_fixture.h"
#include "screen/measure_readout.h"

using namespace doc_test;

namespace {

// Prints the fields of a report line one a line as "name=repr" (lists and objects by their
// parts), and fails on anything Python's json module does not take.
const char* const kJsonReader = R"(import json, sys
r = json.loads(open(sys.argv[1], encoding='utf-8').read())
for k, v in r.items():
    if isinstance(v, list):
        print('%s=list %d' % (k, len(v)))
        for i, e in enumerate(v):
            for kk, vv in e.items():
                print('%s.%d.%s=%r' % (k, i, kk, vv))
    elif isinstance(v, dict):
        for kk, vv in v.items():
            print('%s.%s=%r' % (k, kk, vv))
    else:
        print('%s=%r' % (k, v))
)";

bool HavePython() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

std::map<std::string, std::string> ReadWithPython(const std::string& line) {
    WriteFile("report.json", line);
    WriteFile("read_json.py", kJsonReader);
    EXPECT_EQ(std::system("python3 read_json.py report.json >json.out 2>json.err"), 0)
        << ReadFile("json.err");
    std::map<std::string, std::string> fields;
    std::istringstream in(ReadFile("json.out"));
    for (std::string l; std::getline(in, l);) {
        const size_t eq = l.find('=');
        fields[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return fields;
}

double Number(const std::map<std::string, std::string>& f, const std::string& name) {
    auto it = f.find(name);
    EXPECT_NE(it, f.end()) << name;
    return it == f.end() ? NAN : std::atof(it->second.c_str());
}

class MeasureReportTest : public DocTest {
  protected:
    // A tone on line 40 with its 2nd harmonic 40 dB down, processed, its peaks detected.
    void PlayTone(double amplitude) {
        tone_record::Load(spectrum, amplitude, 0.01, 3);
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        settings.peaks_enabled = 1;
        DetectPeaks(&spectrum, 1, 0);
        loop.cursor1_line = 40;
        loop.cursor2_line = 80;
    }
};

TEST_F(MeasureReportTest, PythonReadsTheFiguresAsNumbers) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    PlayTone(50.0);
    spectrum.thd_percent = 1.25f;
    spectrum.thd_harmonics = 1;
    settings.cursor_on_peaks = settings.thd_enabled = 1; // the header measures THD
    const std::string line = MeasureReportLine(spectrum);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto f = ReadWithPython(line);
    const double line_hz = 500000.0 / 512;
    EXPECT_EQ(f.at("model"), "'TDS210'");
    EXPECT_EQ(f.at("window"), "'Hanning'");
    EXPECT_EQ(f.at("unit"), "'dB\xC2\xB5'"); // UTF-8 micro sign
    EXPECT_EQ(f.at("status"), "'ok'");
    EXPECT_EQ(Number(f, "span_hz"), 500000.0);
    EXPECT_GE(Number(f, "records"), 1.0);
    EXPECT_NEAR(Number(f, "fundamental_hz"), 40 * line_hz, 0.01 * line_hz);
    // 50 counts is 6 dB below the reference, 20 mV peak to peak on row 0: 7.07 mV rms.
    EXPECT_NEAR(Number(f, "fundamental_db"), -6.02, 0.1);
    EXPECT_NEAR(Number(f, "fundamental_level"), 76.99, 0.1);
    EXPECT_NEAR(Number(f, "thd_percent"), 1.0, 0.15); // a single dithered record
    EXPECT_GT(Number(f, "thd_n_percent"), Number(f, "thd_percent"));
    EXPECT_NEAR(Number(f, "sinad_db"), -20.0 * std::log10(Number(f, "thd_n_percent") / 100.0),
                0.01);
    EXPECT_GT(Number(f, "snr_db"), Number(f, "sinad_db"));
    EXPECT_EQ(f.at("method"), "'spectrum'"); // no fit has run
    EXPECT_EQ(f.at("clipped"), "False");
    // ENOB from the 200 counts of the full-scale range; the signal-referred one beside it.
    const double nad = 50.0 / std::sqrt(2.0) / std::pow(10.0, Number(f, "sinad_db") / 20.0);
    EXPECT_NEAR(Number(f, "enob_bits"), std::log2(200.0 / (nad * std::sqrt(12.0))), 0.02);
    EXPECT_NEAR(Number(f, "enob_signal_bits"), (Number(f, "sinad_db") - 1.76) / 6.02, 1e-6);
    EXPECT_EQ(f.at("harmonics"), "list 9");
    EXPECT_EQ(f.at("harmonics.0.n"), "2");
    EXPECT_NEAR(Number(f, "harmonics.0.hz"), 80 * line_hz, 0.02 * line_hz);
    EXPECT_NEAR(Number(f, "harmonics.0.dbc"), -40.0, 1.0);
    EXPECT_NEAR(Number(f, "cursor1.hz"), 40 * line_hz, 1e-6);
    EXPECT_NEAR(Number(f, "cursor1.db"), spectrum.spectrum_level[40] / 10.0 - 100.0, 1e-9);
    EXPECT_NEAR(Number(f, "cursor2.hz"), 80 * line_hz, 1e-6);
    EXPECT_NEAR(Number(f, "thd_readout_percent"), 1.25, 1e-6);
    EXPECT_EQ(f.at("thd_readout_harmonics"), "1");
    EXPECT_EQ(f.at("peaks"), "list " + std::to_string(spectrum.peak_count));
    EXPECT_NEAR(Number(f, "peaks.0.hz"), spectrum.peak_table[0].bin * line_hz, 1e-6);

    // With the header's THD off there is no such figure, not a zero.
    settings.thd_enabled = 0;
    const auto off = ReadWithPython(MeasureReportLine(spectrum));
    EXPECT_EQ(off.at("thd_readout_percent"), "None");
    EXPECT_EQ(off.at("thd_readout_harmonics"), "None");
}

TEST_F(MeasureReportTest, NoToneGivesNullsAndNoPeaksWithoutTheDetector) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    for (int k = 0; k < SPECTRUM_BINS; ++k)
        spectrum.spectrum_level[k] = 300;
    settings.peaks_enabled = 0;
    std::strcpy(scope_driver.model, "T\"D\\S"); // texts are escaped
    const auto f = ReadWithPython(MeasureReportLine(spectrum));
    EXPECT_EQ(f.at("model"), "'T\"D\\\\S'");
    EXPECT_EQ(f.at("status"), "'no tone'");
    for (const char* name : {"fundamental_hz", "fundamental_level", "thd_percent", "thd_n_percent",
                             "sinad_db", "snr_db", "enob_bits", "harmonics", "peaks"})
        EXPECT_EQ(f.at(name), "None") << name;
    EXPECT_NE(f.at("cursor1.db"), "None");
}

// With the read-out on, the CSV document carries the same figures as comment lines; off, it is
// the document it was without them.
TEST_F(MeasureReportTest, CsvCommentLinesFollowTheReadout) {
    PlayTone(50.0);
    ResetMeasureReadout();
    ASSERT_EQ(WriteSpectrumData(spectrum, "DOC/OFF.CSV"), DATA_OK);
    const std::string off = ReadFile("DOC/OFF.CSV");
    EXPECT_EQ(off.find("# measurement"), std::string::npos);

    ToggleMeasureReadout(spectrum);
    ASSERT_EQ(WriteSpectrumData(spectrum, "DOC/ON.CSV"), DATA_OK);
    ToggleMeasureReadout(spectrum);
    const std::string on = ReadFile("DOC/ON.CSV");
    for (const char* line : {"# measurement fundamental_hz: 3906", "# measurement thd_percent: ",
                             "# measurement sinad_db: ", "# measurement harmonic 2: 7812"})
        EXPECT_NE(on.find(line), std::string::npos) << line;
    // Apart from those lines the two are the same (the date line aside).
    auto without = [](const std::string& text) {
        std::istringstream in(text);
        std::string kept;
        for (std::string l; std::getline(in, l);)
            if (l.rfind("# measurement", 0) != 0 && l.rfind("# date", 0) != 0) kept += l + "\n";
        return kept;
    };
    EXPECT_EQ(without(on), without(off));
}

} // namespace
