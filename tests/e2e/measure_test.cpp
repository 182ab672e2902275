// The measurement end to end: --measure prints one JSON line that Python's json module reads,
// with the simulated instrument's signal in it; a script's report event appends such lines; F9
// draws the read-out and erases it again.
#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "common/png_probe.h"
#include "common/program_run.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Prints "name=value" for the top-level numbers and texts of each JSON line of a file, with a
// "line=N" before each line's fields; fails on anything json does not take.
const char* const JSON_READER = R"(import json, sys
for n, text in enumerate(open(sys.argv[1], encoding='utf-8').read().splitlines()):
    print('line=%d' % n)
    for k, v in json.loads(text).items():
        if isinstance(v, (int, float, str)) or v is None:
            print('%s=%s' % (k, v))
        elif isinstance(v, list):
            print('%s=list %d' % (k, len(v)))
)";

struct MeasureTest : program_run::ProgramTest {
    // The fields of the last JSON line of the file, by name; "lines" is their number.
    std::map<std::string, std::string> ReadJson(const std::string& name) {
        test_dir::WriteText(dir / "read_json.py", JSON_READER);
        const std::string cmd = "cd '" + dir.path.string() + "' && python3 read_json.py '" + name +
                                "' >json.out 2>json.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << test_dir::ReadText(dir / "json.err");
        std::map<std::string, std::string> fields;
        std::istringstream in(test_dir::ReadText(dir / "json.out"));
        int lines = 0;
        for (std::string l; std::getline(in, l);) {
            const size_t eq = l.find('=');
            if (l.compare(0, eq, "line") == 0) lines++;
            fields[l.substr(0, eq)] = l.substr(eq + 1);
        }
        fields["lines"] = std::to_string(lines);
        return fields;
    }
    static double Number(const std::map<std::string, std::string>& f, const char* name) {
        auto it = f.find(name);
        EXPECT_NE(it, f.end()) << name;
        return it == f.end() ? -1e300 : std::atof(it->second.c_str());
    }
};

bool HavePython() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

// The simulator's default signal: a 1 kHz tone 6 dB below the 0 dB reference (10 mV peak on
// 5 mV/div: 76.99 dBµ) with harmonics 40, 48, 54 and 60 dB down: THD 1.099 %.
TEST_F(MeasureTest, MeasureRunPrintsOneJsonLine) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    errors_apart = true;
    const int rc = RunProgram("--headless --sim --measure 10", std::nullopt);
    const std::string out = Output();
    ASSERT_EQ(rc, 0) << out << test_dir::ReadText(dir / "err.txt");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(test_dir::ReadText(dir / "err.txt").find("DETECT SCOPE"), std::string::npos);
    const auto f = ReadJson("out.txt");
    ASSERT_EQ(f.at("lines"), "1");
    EXPECT_EQ(f.at("status"), "ok");
    EXPECT_EQ(f.at("model"), "TDS210");
    EXPECT_EQ(f.at("window"), "Hanning");
    EXPECT_GE(Number(f, "records"), 10.0); // two records a second at 19200 baud
    EXPECT_NEAR(Number(f, "fundamental_hz"), 1000.0, 1.0);
    EXPECT_NEAR(Number(f, "fundamental_level"), 76.99, 0.2);
    // Its harmonics are a count and less; in one record with its noise THD varies by ~5 %.
    EXPECT_NEAR(Number(f, "thd_percent"), 1.099, 0.15);
    EXPECT_GT(Number(f, "sinad_db"), 30.0);
    EXPECT_LT(Number(f, "sinad_db"), 40.0); // the THD alone is 39.2 dB
    EXPECT_EQ(f.at("harmonics").rfind("list ", 0), 0u);
    EXPECT_EQ(f.at("peaks"), "None"); // the detector is off by default
}

// No one answers the boxes of an unattended run: with a dBm unit saved, the start-up's
// terminator reminder goes to the console instead of waiting for an Esc that never comes.
TEST_F(MeasureTest, AnUnattendedRunIsNotHeldByAStartUpBox) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    errors_apart = true;
    SetDefaultSettings(COM1_BASE);
    settings.ref_unit = 600;
    uint8_t cfg[SETTINGS_FILE_SIZE];
    EncodeSettings(settings, cfg);
    test_dir::WriteBytes(dir / "ORVANTE.CFG", test_dir::Bytes(cfg, cfg + SETTINGS_FILE_SIZE));
    const int rc = RunProgram("--headless --sim --measure 3", std::nullopt);
    ASSERT_EQ(rc, 0) << Output() << test_dir::ReadText(dir / "err.txt");
    EXPECT_NE(test_dir::ReadText(dir / "err.txt")
                  .find("The selected unit require an adequate 600ohm terminator at scope "
                        "input!\nPress Esc to continue.\n"),
              std::string::npos)
        << test_dir::ReadText(dir / "err.txt");
    const auto f = ReadJson("out.txt");
    EXPECT_EQ(f.at("lines"), "1");
    EXPECT_EQ(f.at("unit"), "dBm(Z=600ohm)");
}

// An output asked for that could not be written is no success: the run ends normally (settings
// saved, reset sent) with an exit code of its own.
TEST_F(MeasureTest, AnOutputThatCouldNotBeWrittenEndsWithItsOwnCode) {
    errors_apart = true;
    fs::create_directory(dir / "a_directory.png");
    test_dir::WriteText(dir / "read_only.png", "");
    fs::permissions(dir / "read_only.png", fs::perms::owner_read);
    struct Case {
        const char* what;
        std::string args, script;
        int code;
    } cases[] = {
        {"--measure into a full device", "", "", 7},
        {"report into a missing directory", "--headless --sim --sim-unpaced",
         "records 1\nreport no/such/dir/r.json\nquit\n", 7},
        {"report into a full device", "--headless --sim --sim-unpaced",
         "records 1\nreport /dev/full\nquit\n", 7},
        {"screenshot into a directory", "--headless --sim --sim-unpaced",
         "records 1\nscreenshot a_directory.png\nquit\n", 7},
        {"screenshot into a read-only file", "--headless --sim --sim-unpaced",
         "records 1\nscreenshot read_only.png\nquit\n", 7},
        {"everything written", "--headless --sim --sim-unpaced",
         "records 1\nscreenshot fine.png\nreport fine.json\nquit\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int rc =
            c.script.empty()
                ? RunProgram("", std::nullopt,
                             "sh -c './orvante --headless --sim --sim-unpaced --measure 1 "
                             ">/dev/full'")
                : RunProgram(c.args, c.script);
        EXPECT_EQ(rc, c.code) << test_dir::ReadText(dir / "err.txt");
        EXPECT_TRUE(fs::exists(dir / "ORVANTE.CFG")); // a normal end
    }
}

TEST_F(MeasureTest, ABadMeasureTimeIsAUsageError) {
    for (const char* value : {"0", "-3", "ten", "1e9"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(RunProgram(std::string("--headless --sim --measure ") + value, std::nullopt), 2);
        EXPECT_NE(Output().find("--measure takes seconds"), std::string::npos) << Output();
    }
}

// F9 draws the read-out into the right column's free band and erases it again; the report
// event appends one line each time. The signal: 90 counts with harmonics 30 and 40 dB down,
// THD 3.317 %.
TEST_F(MeasureTest, ReadoutOnF9AndReportLines) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    const int rc = Run("--sim-amplitude 0.018 --sim-harmonics 30,40",
                       "wait 30\nscreenshot off1.png\nkey F9\nwait 20\nscreenshot on.png\n"
                       "report r.json\nreport r.json\nkey F9\nwait 5\nscreenshot off2.png\n"
                       "quit\n");
    ASSERT_EQ(rc, 0) << Output();
    const png_probe::Picture off1 = Shot("off1.png"), on = Shot("on.png"), off2 = Shot("off2.png");
    auto ink = [](const png_probe::Picture& p) {
        int n = 0;
        for (int y = 380 - 199; y <= 380 - 76; y++)
            for (int x = 51 + 520; x <= 51 + 575; x++)
                n += p.At(x, y) != 7;
        return n;
    };
    EXPECT_EQ(ink(off1), 0);
    EXPECT_GT(ink(on), 200);
    EXPECT_EQ(ink(off2), 0);
    // A script's reports want the fit, so it runs from the start and the caption names it.
    EXPECT_EQ(png_probe::TextAt(on, 51 + 520, 380 - 192, 7), "FIT KHz");
    EXPECT_EQ(png_probe::TextAt(on, 51 + 520, 380 - 120, 7), "SINAD  ");
    const auto f = ReadJson("r.json");
    EXPECT_EQ(f.at("lines"), "2");
    EXPECT_NEAR(Number(f, "fundamental_hz"), 1000.0, 1.0);
    EXPECT_NEAR(Number(f, "thd_percent"), 3.317, 0.05);
}

} // namespace
