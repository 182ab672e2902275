// The analyst's tools end to end against the simulated instrument: the waterfall on F12, limit
// masks with their verdict, the noise density and band power in the report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/png_probe.h"
#include "common/program_run.h"

namespace {

using png_probe::GRID_BOTTOM;
using png_probe::GRID_LEFT;
using png_probe::GRID_RIGHT;
using png_probe::GRID_TOP;

constexpr int LIGHTGRAY = 7, BLUE = 1, LIGHTBLUE = 9, CYAN = 3;

// Prints fields of each report line of a file as Python's json reads them, one a line:
// "a.b=value" (nested keys joined by dots), null as "null", true and false as 1 and 0, and a
// line "-" after each report.
const char* const kFields = R"(import json, sys
for text in open(sys.argv[1], encoding='utf-8').read().splitlines():
    r = json.loads(text)
    for path in sys.argv[2:]:
        v = r
        for k in path.split('.'):
            v = v.get(k) if isinstance(v, dict) else None
        print('%s=%s' % (path, 'null' if v is None else (int(v) if isinstance(v, bool) else v)))
    print('-')
)";

using Fields = std::map<std::string, std::string>;

class AnalystToolsTest : public program_run::ProgramTest {
  protected:
    // The fields of each line of the report file, by their dotted names.
    std::vector<Fields> Reports(const std::string& file, const std::vector<std::string>& names) {
        test_dir::WriteText(dir / "fields.py", kFields);
        std::string cmd = "cd '" + dir.path.string() + "' && python3 fields.py " + file;
        for (const std::string& n : names)
            cmd += " " + n;
        cmd += " >fields.txt 2>fields.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << test_dir::ReadText(dir / "fields.err");
        std::vector<Fields> out(1);
        std::istringstream in(test_dir::ReadText(dir / "fields.txt"));
        for (std::string l; std::getline(in, l);) {
            if (l == "-")
                out.emplace_back();
            else
                out.back()[l.substr(0, l.find('='))] = l.substr(l.find('=') + 1);
        }
        out.pop_back();
        return out;
    }
    // The fields of the last line.
    Fields Last(const std::string& file, const std::vector<std::string>& names) {
        std::vector<Fields> all = Reports(file, names);
        return all.empty() ? Fields{} : all.back();
    }
};

// The variance of a record's samples about their mean, counts^2.
double Variance(const std::vector<double>& x) {
    double sum = 0, sum2 = 0;
    for (double v : x)
        sum += v, sum2 += v * v;
    const double n = (double)x.size();
    return sum2 / n - (sum / n) * (sum / n);
}

TEST_F(AnalystToolsTest, WaterfallFillsRowsNewestOnTopAndGoesAwayWhole) {
    // The default tone (1 kHz on the 5 kHz span: line 102) and noise near -70 dB.
    const int rc = Run("--sim-unpaced", "wait 20\nrecords 30\n"
                                        "key F12\nwait 2\nscreenshot on.png\nkey F12\nwait 2\n"
                                        "screenshot off.png\nkey Esc\nkey y\n");
    ASSERT_EQ(rc, 0) << Output();
    const png_probe::Picture on = Shot("on.png");
    const png_probe::Picture off = Shot("off.png");
    // Every row of the newest 30 is drawn across the span: no background left in them.
    EXPECT_EQ(png_probe::Count(on, LIGHTGRAY, GRID_LEFT, GRID_TOP, GRID_RIGHT, GRID_TOP + 29), 0);
    // The tone's column is brighter than the noise beside it in the newest row.
    const int tone = on.At(GRID_LEFT + 102, GRID_TOP);
    EXPECT_NE(tone, BLUE);
    EXPECT_NE(tone, LIGHTBLUE);
    const int noise_cells =
        png_probe::Count(on, BLUE, GRID_LEFT + 200, GRID_TOP, GRID_RIGHT, GRID_TOP) +
        png_probe::Count(on, LIGHTBLUE, GRID_LEFT + 200, GRID_TOP, GRID_RIGHT, GRID_TOP) +
        png_probe::Count(on, CYAN, GRID_LEFT + 200, GRID_TOP, GRID_RIGHT, GRID_TOP);
    EXPECT_GT(noise_cells, 200) << "the noise reads in the blues";
    // The legend under the graticule, and its texts.
    EXPECT_TRUE(png_probe::FindText(on, "-100", 0, 230, 420, 280, 434));
    // Off: the trace is back and nothing of the rows or the legend is left.
    for (int c : {BLUE, LIGHTBLUE, CYAN})
        EXPECT_EQ(png_probe::Count(off, c, GRID_LEFT, GRID_TOP, GRID_RIGHT, GRID_BOTTOM), 0) << c;
    EXPECT_EQ(png_probe::Count(off, BLUE, 230, 420, 420, 434), 0);
    EXPECT_GE(png_probe::PeakColumn(off), GRID_LEFT + 98);
    EXPECT_LE(png_probe::PeakColumn(off), GRID_LEFT + 106);
}

// White noise of 5 counts rms (1 mV at 0.2 mV a count, the first reference row), no tone: the
// density read with each window, log averaged over 16 and unaveraged, against the density of
// the samples the analyser received (their variance spread over 0 .. 5 kHz). A single windowed
// record reads its own noise only within a few tenths of a dB either way (the window weighs
// some samples more than others), so unaveraged eight records are read, each against its own
// samples, and their mean error must be within the bound.
struct NoiseCase {
    int window;       // position in the "WEIGHTING WINDOWS" list, 1-based
    bool log_average; // Power averaging over 16 records
};
class NoiseDensityEndToEnd : public AnalystToolsTest,
                             public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoiseDensityEndToEnd, ReadsTheDensityOfTheSamplesReceived) {
    const NoiseCase c = GetParam();
    std::string script = "wait 10\nkey F4\nkey 4\nkey 2\nkey Esc\nkey F5\nkey Enter\nkey " +
                         std::to_string(c.window) + "\n";
    if (c.log_average)
        script += "key F5\nkey 2\nkey 1\nkey 2\nrecords 70\n";
    else
        for (int i = 0; i < 8; i++)
            script += "records 1\nreport r.json\n";
    script += "key F1\nrecords 1\nreport r.json\nquit\n";
    const int rc =
        Run("--sim-unpaced --sim-tone 0 --sim-noise 0.001 --sim-records rec.txt", script);
    ASSERT_EQ(rc, 0) << Output();
    const std::vector<Fields> reports =
        Reports("r.json", {"records", "unit", "noise_density.value", "noise_density.unit",
                           "noise_density.status"});
    ASSERT_FALSE(reports.empty());
    const std::vector<std::vector<double>> records = SimRecords("rec.txt");
    // Every record processed is one the instrument sent, in order; stopped, the last report's
    // record is the last one sent.
    const long skipped = (long)records.size() - std::atol(reports.back().at("records").c_str());
    const double volts_per_count = 0.04 / 200.0;
    double error_sum = 0;
    int errors = 0;
    for (const Fields& f : reports) {
        EXPECT_EQ(f.at("unit"), "Volts(eff)");
        EXPECT_EQ(f.at("noise_density.unit"), "V/sqrt(Hz)");
        ASSERT_EQ(f.at("noise_density.status"), "ok");
        const long last = std::atol(f.at("records").c_str()) + skipped - 1;
        const long used = c.log_average ? 48 : 1;
        ASSERT_GE(last + 1, used);
        ASSERT_LT(last, (long)records.size());
        double variance = 0;
        for (long i = last + 1 - used; i <= last; i++)
            variance += Variance(records[i]) / used;
        const double truth = std::sqrt(variance / 5000.0) * volts_per_count;
        const double read = std::atof(f.at("noise_density.value").c_str());
        const double error = 20.0 * std::log10(read / truth);
        EXPECT_NEAR(error, 0.0, c.log_average ? 0.5 : 1.2)
            << "read " << read << " V/sqrt(Hz), truth " << truth;
        error_sum += error;
        errors++;
    }
    EXPECT_NEAR(error_sum / errors, 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(FourWindowsTwoAverages, NoiseDensityEndToEnd,
                         ::testing::Values(NoiseCase{8, false}, NoiseCase{8, true},
                                           NoiseCase{6, false}, NoiseCase{6, true},
                                           NoiseCase{5, false}, NoiseCase{5, true},
                                           NoiseCase{2, false}, NoiseCase{2, true}));

// The tone (1 kHz, 10 mV peak: -6 dB of the 83 dBuV reference) judged by a flat upper limit
// above it and one below it, in the report and in --measure's exit code; the failing mask's
// lines and verdict on the screen.
TEST_F(AnalystToolsTest, AToneAboveTheLimitFailsAndBelowItPasses) {
    test_dir::WriteText(dir / "DOC" / "OVER.CSV", "frequency_hz,upper_db\n0,-20\n5000,-20\n");
    test_dir::WriteText(dir / "DOC" / "UNDER.CSV", "# above the tone\n0,0,-120\n5000,0,-120\n");
    struct Case {
        const char* mask;
        int exit_code;
        const char* pass;
    } cases[] = {{"DOC/UNDER.CSV", 0, "1"}, {"DOC/OVER.CSV", 6, "0"}};
    for (const Case& c : cases) {
        errors_apart = true;
        const int rc =
            RunProgram(std::string("--headless --sim --sim-unpaced --measure 3 --mask ") + c.mask,
                       std::nullopt);
        EXPECT_EQ(rc, c.exit_code) << c.mask << "\n" << test_dir::ReadText(dir / "err.txt");
        test_dir::WriteText(dir / "m.json", Output());
        auto f = Last("m.json", {"mask.pass", "mask.worst_margin_db", "mask.worst_hz",
                                 "mask.failed_lines", "mask.file"});
        EXPECT_EQ(f["mask.pass"], c.pass) << c.mask;
        const double margin = std::atof(f["mask.worst_margin_db"].c_str());
        if (c.exit_code == 0) {
            EXPECT_GT(margin, 3.0); // the tone's top 6 dB below the limit
            EXPECT_EQ(f["mask.failed_lines"], "0");
        } else {
            EXPECT_NEAR(margin, -14.0, 1.0); // -6 dB against -20 dB
            EXPECT_NEAR(std::atof(f["mask.worst_hz"].c_str()), 1000.0, 15.0);
            EXPECT_GE(std::atoi(f["mask.failed_lines"].c_str()), 1);
        }
    }
    // On the screen, loaded through the trace menu: the newest CSV of DOC is OVER.CSV.
    errors_apart = false;
    test_dir::WriteText(dir / "DOC" / "OVER.CSV", "frequency_hz,upper_db\n0,-20\n5000,-20\n");
    const int rc = Run("--sim-unpaced",
                       "wait 10\nkey F6\nkey 7\nkey 1\nrecords 2\nscreenshot fail.png\nkey F6\n"
                       "key 8\nrecords 2\nscreenshot off.png\nquit\n");
    ASSERT_EQ(rc, 0) << Output();
    const png_probe::Picture fail = Shot("fail.png");
    EXPECT_TRUE(png_probe::FindText(fail, "FAIL", 4, 50, 420, 70, 428)) << "red FAIL";
    // The limit at -20 dB: graticule row 2 * 80 = 160 from the bottom (10 dB a division).
    EXPECT_GT(
        png_probe::Count(fail, 13, GRID_LEFT, GRID_BOTTOM - 161, GRID_RIGHT, GRID_BOTTOM - 159),
        400);
    const png_probe::Picture off = Shot("off.png");
    EXPECT_EQ(png_probe::Count(off, 13, GRID_LEFT, GRID_TOP, GRID_RIGHT, GRID_BOTTOM), 0);
    EXPECT_FALSE(png_probe::FindText(off, "FAIL", 4, 50, 420, 70, 428));
}

// Malformed masks are refused at the start with the file and the line at fault, before anything
// else is done.
TEST_F(AnalystToolsTest, MalformedMasksAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"0,-20\n100,loud\n", "line 2: a field is not a decimal number"},
        {"# mask\n0,-20\n500,-20\n400,-30\n", "line 4: the frequencies must rise"},
        {"0,-20,-10\n", "line 1: the lower limit is above the upper limit"},
        {"0,-20,-60\n100,-20\n", "line 2: a lower limit must be given on every point"},
    };
    errors_apart = true;
    for (const Case& c : cases) {
        test_dir::WriteText(dir / "bad.csv", c.text);
        const int rc = RunProgram("--headless --sim --measure 1 --mask bad.csv", std::nullopt);
        EXPECT_EQ(rc, 1) << c.text;
        const std::string err = test_dir::ReadText(dir / "err.txt");
        EXPECT_NE(err.find(std::string("bad.csv ") + c.said), std::string::npos) << err;
        EXPECT_EQ(Output(), "") << "nothing is measured";
        EXPECT_FALSE(std::filesystem::exists(dir / "ORVANTE.CFG") &&
                     std::filesystem::last_write_time(dir / "ORVANTE.CFG") >
                         std::filesystem::last_write_time(dir / "bad.csv"))
            << "nothing is written";
    }
}

} // namespace
