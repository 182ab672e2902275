// The instrument as a bench has it, end to end: the probe setting clamping the scale of a
// reference row, a busy instrument, a line still talking, the bandwidth limit on, blocks that
// keep their header, and a link that fails mid-run, with and without --reconnect. Levels are
// checked against the signal the simulated instrument plays, computed here.
#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "common/program_run.h"
#include "state/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The reference rows' volts per division (eight divisions are the 0 dB reference).
const double kRowVoltsPerDiv[] = {5e-3, 1e-2, 2e-2, 5e-2, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};
constexpr int kRows = sizeof kRowVoltsPerDiv / sizeof kRowVoltsPerDiv[0];

// What the instrument takes for a scale at a probe setting (programmer manual): 2 mV to 5 V a
// division at its input, times the probe; beyond the range the nearest end.
double TakenScale(double asked, int probe) {
    return std::clamp(asked, 2e-3 * probe, 5.0 * probe);
}

// A number of the last JSON line of a report file, NAN when it is not there or null.
double ReportNumber(const std::string& text, const std::string& name) {
    const size_t line = text.rfind('\n', text.size() > 1 ? text.size() - 2 : 0);
    const std::string key = "\"" + name + "\":";
    const size_t at = text.find(key, line == std::string::npos ? 0 : line);
    if (at == std::string::npos) return NAN;
    const char* value = text.c_str() + at + key.size();
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    return end == value ? NAN : v;
}

struct InstrumentTest : program_run::ProgramTest {
    // Saves the default settings with the given reference row as ORVANTE.CFG.
    void SaveRow(int row) {
        SetDefaultSettings(0x3F8);
        settings.ref_level_index = static_cast<uint8_t>(row);
        dir.Enter();
        SaveSettings();
        dir.Leave();
    }
    std::string Report() const { return test_dir::ReadText(dir / "r.json"); }
    void ExpectRowAtTheTip(int probe, int row, const char* delivery);
    void ExpectLevelsAtTheTip(int probe);
    int ConsoleCount(const std::string& what) const {
        const std::string out = Output();
        int n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            n++;
        return n;
    }
};

// A tone of known volts at the probe tip, two divisions of the scale the instrument takes in
// amplitude, reads at 20 log10(2 A / (8 V/div asked)) on the row; a row the probe setting clamps
// is corrected and said once on the console (and in the box Esc closes), a row it takes is not.
void InstrumentTest::ExpectRowAtTheTip(int probe, int row, const char* delivery) {
    {
        SCOPED_TRACE("probe " + std::to_string(probe) + "X, row " + std::to_string(row) + ", " +
                     delivery);
        const double asked = kRowVoltsPerDiv[row];
        const double taken = TakenScale(asked, probe);
        const bool clamped = std::fabs(taken / asked - 1.0) > 1e-6;
        const double amplitude = 2.0 * taken;
        const double truth_db = 20.0 * std::log10(2.0 * amplitude / (8.0 * asked));
        SaveRow(row);
        const test_dir::Bytes saved = Cfg();
        fs::remove(dir / "r.json");
        char args[200];
        std::snprintf(args, sizeof args,
                      "%s --sim-probe %d --sim-amplitude %.9g --sim-noise %.9g "
                      "--sim-harmonics none --sim-tone 1953.125",
                      delivery, probe, amplitude, taken / 100.0);
        const std::string script =
            std::string(clamped ? "key Esc\n" : "") + "records 4\nreport r.json\nquit\n";
        ASSERT_EQ(Run(args, script), 0) << Output();
        const std::string report = Report();
        EXPECT_NEAR(ReportNumber(report, "fundamental_db"), truth_db, 0.5) << report;
        EXPECT_EQ(ReportNumber(report, "probe"), probe) << report;
        EXPECT_NEAR(ReportNumber(report, "scale_v_div"), taken, taken * 1e-6) << report;
        EXPECT_EQ(ConsoleCount(" V/div at its "), clamped ? 1 : 0) << Output();
        // The row stays the one chosen, and the settings file as it was.
        EXPECT_EQ(Cfg(), saved);
    }
}

// Every row at the probe setting.
void InstrumentTest::ExpectLevelsAtTheTip(int probe) {
    for (int row = 0; row < kRows; row++)
        ExpectRowAtTheTip(probe, row, "--sim-unpaced");
}

TEST_F(InstrumentTest, LevelsAtTheTipAtProbe1X) {
    ExpectLevelsAtTheTip(1);
}

TEST_F(InstrumentTest, LevelsAtTheTipAtProbe10X) {
    ExpectLevelsAtTheTip(10);
}

TEST_F(InstrumentTest, LevelsAtTheTipAtProbe100X) {
    ExpectLevelsAtTheTip(100);
}

// The same under every delivery pattern a real port has, at the line's own pace: a clamped row
// and one taken as it is.
TEST_F(InstrumentTest, LevelsAtTheTipUnderEveryDeliveryPattern) {
    for (const char* delivery :
         {"--sim-delivery bursts", "--sim-delivery 16550", "--sim-delivery usb",
          "--sim-delivery usb --sim-usb-latency 1", "--sim-delivery whole"}) {
        ExpectRowAtTheTip(10, 0, delivery);
        ExpectRowAtTheTip(10, 3, delivery);
    }
}

// The console line names what was taken, as the instrument writes it, and the row asked.
TEST_F(InstrumentTest, AClampedRowSaysTheScaleTakenOnce) {
    SaveRow(0);
    ASSERT_EQ(Run("--sim-unpaced --sim-probe 10", "key Esc\nrecords 3\nquit\n"), 0) << Output();
    EXPECT_NE(Output().find("TekScope takes 2.0E-2 V/div at its 10X probe setting, not the "
                            "5.0E-3 V/div of the reference level: levels are corrected to the "
                            "scale in force.\n"),
              std::string::npos)
        << Output();
}

// Starts the design's identification and set-up did not survive: each identifies and runs, with
// the tone at its level.
TEST_F(InstrumentTest, BusyTalkingBandwidthLimitedAndHeaderKeepingStartsRun) {
    const double amplitude = 0.01; // the first-run row: 40 mV p-p, so -6.02 dB
    const double truth_db = 20.0 * std::log10(2.0 * amplitude / 0.04);
    const char* const starts[] = {
        "--sim-fault busy",
        "--sim-fault talking --sim-delivery bursts",
        "--sim-fault talking --sim-delivery 16550",
        "--sim-fault talking --sim-delivery whole",
        "--sim-fault keep-headers",
        "--sim-as-found=bandwidth",
        "--sim-as-found=all",
    };
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        fs::remove(dir / "ORVANTE.CFG");
        fs::remove(dir / "r.json");
        const std::string args =
            std::string("--sim-tone 1953.125 --sim-harmonics none ") + start +
            (std::string(start).find("delivery") == std::string::npos ? " --sim-unpaced" : "");
        ASSERT_EQ(Run(args, "records 4\nreport r.json\nquit\n"), 0) << Output();
        EXPECT_NEAR(ReportNumber(Report(), "fundamental_db"), truth_db, 0.5) << Report();
        EXPECT_EQ(Output().find("FATAL"), std::string::npos) << Output();
        EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    }
}

// The bandwidth limit found on is switched off: a 29.3 MHz tone at the 50 MHz span reads as with
// the limit off (the limit would take it 5.1 dB down).
TEST_F(InstrumentTest, TheBandwidthLimitFoundOnIsSwitchedOff) {
    double db[2];
    const char* const found[] = {"", " --sim-as-found=bandwidth"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(found[i]);
        SetDefaultSettings(0x3F8);
        settings.span_index = 12; // 50 MHz
        settings.ref_level_index = 4;
        dir.Enter();
        SaveSettings();
        dir.Leave();
        fs::remove(dir / "r.json");
        const std::string args = std::string("--sim-unpaced --sim-tone 29296875 --sim-amplitude "
                                             "0.15 --sim-harmonics none") +
                                 found[i];
        ASSERT_EQ(Run(args, "records 4\nreport r.json\nquit\n"), 0) << Output();
        db[i] = ReportNumber(Report(), "fundamental_db");
    }
    EXPECT_NEAR(db[1], db[0], 0.2);
}

// A link that fails mid-run: with --reconnect the run goes on after an instrument switched off
// and on and after a block that loses bytes, each recovery counted and said with its time;
// without it, the design's end (exit code 3).
TEST_F(InstrumentTest, ReconnectSurvivesAPowerCycleAndALossyBlock) {
    for (const char* fault : {"power-cycle:8", "short-block:8"}) {
        SCOPED_TRACE(fault);
        fs::remove(dir / "r.json");
        const std::string args = std::string("--sim-unpaced --sim-fault ") + fault;
        ASSERT_EQ(Run(args + " --reconnect", "records 20\nreport r.json\nquit\n"), 0) << Output();
        EXPECT_EQ(ReportNumber(Report(), "reconnects"), 1) << Report();
        EXPECT_NEAR(ReportNumber(Report(), "fundamental_db"), -6.02, 0.5) << Report();
        EXPECT_EQ(ConsoleCount(" Link to the instrument lost: "), 1) << Output();
        EXPECT_EQ(ConsoleCount(" Link to the instrument back (attempt 1)\n"), 1) << Output();
        EXPECT_EQ(Output().find("FATAL"), std::string::npos) << Output();

        EXPECT_EQ(Run(args, "wait 200\nkey Esc\nkey y\n"), 3) << Output();
        EXPECT_NE(Output().find("orvante: FATAL COMMUNICATION ERROR: "), std::string::npos);
        EXPECT_EQ(Output().find("Link to the instrument"), std::string::npos) << Output();
    }
}

// An instrument that never comes back: five attempts, each said, then the design's end.
TEST_F(InstrumentTest, ReconnectGivesUpAfterFiveAttempts) {
    limit_seconds = 120;
    ASSERT_EQ(Run("--sim-unpaced --sim-fault die:8 --reconnect", "wait 1200\nkey Esc\nkey y\n"), 3)
        << Output();
    EXPECT_EQ(ConsoleCount(" Reconnection attempt "), 5) << Output();
    EXPECT_NE(Output().find("Reconnection attempt 5 of 5 failed"), std::string::npos);
    EXPECT_NE(Output().find("orvante: FATAL COMMUNICATION ERROR: "), std::string::npos);
}

} // namespace
