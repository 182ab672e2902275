// The trace tools end to end against the simulated instrument with its noise: the holds, the
// reference trace stored, converted and loaded back, the refusals, and the peak search. What
// the program keeps is read back by Python's csv module and from the plots.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/png_probe.h"
#include "common/program_run.h"

namespace {

namespace fs = std::filesystem;
const char* const kExit = "key Esc\nkey y\n";
const char* const kMaxHold = "key F6\nkey 1\n";
const char* const kMinHold = "key F6\nkey 2\n";
const char* const kStore = "key F6\nkey 3\n";
const char* const kLoadNewest = "key F6\nkey 5\nkey 1\n";
const char* const kSave = "key F8\nkey Enter\n";
// The document type CSV (the sixth in the type list), then one saved.
const char* const kSaveCsv = "key F8\nkey Down\nkey Enter\nkey 6\nkey Enter\n";

// Reads a CSV document with Python's csv module and prints the spectrum table: its header
// row, then each row's cells, '|' between them.
const char* const kCsvTable = R"(import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = [r for r in csv.reader(f)]
table = [r for r in rows if r and not r[0].startswith('#')]
header = table[0]
print('|'.join(header))
for r in table[1:513]:
    print('|'.join(r))
)";

// The spectrum table of a CSV document: its columns by name, one value per line.
using Table = std::map<std::string, std::vector<double>>;

class TracesTest : public program_run::ProgramTest {
  protected:
    Table ReadCsv(const std::string& name) {
        test_dir::WriteText(dir / "table.py", kCsvTable);
        const std::string cmd = "cd '" + dir.path.string() + "' && python3 table.py DOC/" + name +
                                " >table.out 2>table.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << test_dir::ReadText(dir / "table.err");
        std::istringstream in(test_dir::ReadText(dir / "table.out"));
        std::vector<std::string> names;
        Table table;
        std::string line;
        std::getline(in, line);
        for (std::istringstream h(line); std::getline(h, line, '|');)
            names.push_back(line);
        while (std::getline(in, line)) {
            std::istringstream cells(line);
            std::string cell;
            for (size_t i = 0; std::getline(cells, cell, '|') && i < names.size(); i++)
                table[names[i]].push_back(std::stod(cell));
        }
        for (const std::string& n : names)
            EXPECT_EQ(table[n].size(), 512u) << name << " " << n;
        return table;
    }
    // The mean of a - b over the lines from 20 on (the noise, away from the DC lobe).
    static double MeanGap(const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0;
        for (size_t k = 20; k < a.size(); k++)
            sum += a[k] - b[k];
        return sum / static_cast<double>(a.size() - 20);
    }
    // Cursor 1's line in a plot: the first vertical line drawn after "lt3,1;".
    int PlotCursor1(const std::string& name) {
        const std::string plot = test_dir::ReadText(dir / "DOC" / name);
        const size_t at = plot.find("lt3,1;\npu");
        EXPECT_NE(at, std::string::npos) << name;
        return at == std::string::npos ? -1 : std::atoi(plot.c_str() + at + 9);
    }
    void ExpectNormalEnd(int rc) {
        EXPECT_EQ(rc, 0) << Output();
        EXPECT_NE(Output().find("ORVANTE  REV. 1.2"), std::string::npos);
    }
};

TEST_F(TracesTest, HoldsBracketTheLiveTraceKeepAToneGoneAndRestart) {
    // Thirty records and more into both holds (counted, however long they take), then stopped
    // and saved (FFT_0000); F2 while running and stop at once: the holds start again
    // (FFT_0001); the same for a span change (FFT_0002).
    // Paced, so that the restarted holds take a record or two before the stop.
    const std::string restart_then_save = std::string("key F1\nwait 2\n") + kSave;
    // The tone goes silent after 25 records, some ten before the stop (the five of the start-up's
    // resynchronisation, two or so before the holds, then 33).
    int rc =
        Run("--sim-tone-off-after 25",
            std::string("wait 20\n") + kMaxHold + kMinHold + "records 33\n" + "key F1\nwait 2\n" +
                kSaveCsv + "key F1\nwait 20\nkey F2\n" + restart_then_save +
                "key F1\nwait 20\nkey F3\nkey 2\n" + restart_then_save + kExit);
    ExpectNormalEnd(rc);
    ASSERT_GE(DataRequests(), 30);

    const Table held = ReadCsv("FFT_0000.CSV");
    const std::vector<double>& live = held.at("level_db");
    const std::vector<double>& max = held.at("max_hold_db");
    const std::vector<double>& min = held.at("min_hold_db");
    for (size_t k = 0; k < live.size(); k++) {
        ASSERT_GE(max[k], live[k]) << "line " << k;
        ASSERT_LE(min[k], live[k]) << "line " << k;
    }
    const double max_gap = MeanGap(max, live), min_gap = MeanGap(live, min);
    EXPECT_GT(max_gap, 3.0);
    EXPECT_GT(min_gap, 3.0);
    EXPECT_EQ(held.count("reference_db"), 0u) << "no reference stored";
    // The 1 kHz tone at line 102.4 went away; its lines stay in max hold.
    EXPECT_LT(live[102], -50.0);
    EXPECT_GT(max[102], -15.0);

    for (const char* name : {"FFT_0001.CSV", "FFT_0002.CSV"}) {
        SCOPED_TRACE(name);
        const Table restarted = ReadCsv(name);
        const std::vector<double>& l = restarted.at("level_db");
        EXPECT_LT(MeanGap(restarted.at("max_hold_db"), l), max_gap / 2);
        EXPECT_LT(MeanGap(l, restarted.at("min_hold_db")), min_gap / 2);
    }
    EXPECT_NE(ReadCsv("FFT_0002.CSV").at("frequency_hz")[1], held.at("frequency_hz")[1])
        << "the span changed";
}

TEST_F(TracesTest, AStoredReferenceMovesWithTheReferenceAndStaysWhereItWasInANewUnit) {
    // Stopped: saved (FFT_0000) and stored as the reference; the reference level one row up,
    // twice the volts (FFT_0001); then the unit to Volts(p-p) (FFT_0002). The record on its
    // way at the stop, and the one the new level asks for after its own, come when they come:
    // each is waited for, so that every save and picture sees the same live trace.
    int rc =
        Run("--sim-unpaced", std::string("wait 20\nkey F1\nsettled\n") + kSaveCsv + kStore +
                                 "key F4\nkey 1\nkey 2\nsettled\nscreenshot row.png\n" + kSave +
                                 "key F4\nkey 4\nkey 1\nkey Esc\nsettled\nscreenshot unit.png\n" +
                                 kSave + kExit);
    ExpectNormalEnd(rc);
    const Table saved = ReadCsv("FFT_0000.CSV");
    const Table row = ReadCsv("FFT_0001.CSV");
    const Table unit = ReadCsv("FFT_0002.CSV");
    ASSERT_EQ(unit.count("level_Vpp"), 1u) << "the unit changed";
    for (size_t k = 0; k < 512; k++) {
        ASSERT_NEAR(row.at("reference_db")[k], saved.at("level_db")[k] - 6.0, 1e-9) << "line " << k;
        ASSERT_EQ(unit.at("reference_db")[k], row.at("reference_db")[k]) << "line " << k;
    }
    // On the screen the reference trace (green), now below the live one, stands where it stood.
    const png_probe::Picture a = Shot("row.png"), b = Shot("unit.png");
    int green = 0;
    for (int y = png_probe::GRID_TOP; y <= png_probe::GRID_BOTTOM; y++)
        for (int x = png_probe::GRID_LEFT; x <= png_probe::GRID_RIGHT; x++) {
            ASSERT_EQ(a.At(x, y) == 2, b.At(x, y) == 2) << x << "," << y;
            green += a.At(x, y) == 2;
        }
    EXPECT_GT(green, 300);
}

// More CSV files than a list holds: the list comes in pages, and the oldest file, on the last
// page, loads as any other.
TEST_F(TracesTest, EveryCsvOfDocCanBeChosenPageByPage) {
    ExpectNormalEnd(
        Run("--sim-unpaced", std::string("wait 20\nkey F1\nsettled\n") + kSaveCsv + kExit));
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "DOC" / "FFT_0000.CSV", now - std::chrono::seconds(1000));
    for (int i = 0; i < 39; i++) { // newer files, none of them a spectrum document
        const fs::path name = dir / "DOC" / ("NEW" + std::to_string(10 + i) + ".CSV");
        test_dir::WriteText(name, "not a spectrum\n");
        fs::last_write_time(name, now - std::chrono::seconds(i));
    }
    // Page 1: the 31 newest and "Older files ..."; page 2: the other 9, the oldest last.
    std::string script = "wait 20\nkey F1\nsettled\nkey F6\nkey 5\n";
    for (int i = 0; i < 31; i++)
        script += "key Down\n";
    script += "key Enter\nscreenshot page2.png\n";
    for (int i = 0; i < 8; i++)
        script += "key Down\n";
    script += std::string("key Enter\nsettled\n") + kSave + kExit;
    ExpectNormalEnd(Run("--sim-unpaced", script));
    const png_probe::Picture page = Shot("page2.png");
    EXPECT_TRUE(png_probe::FindText(page, "LOAD REFERENCE 2/2", 15, 150, 100, 500, 300) ||
                png_probe::FindText(page, "LOAD REFERENCE 2/2", 0, 150, 100, 500, 300))
        << "the second page's title";
    const Table saved = ReadCsv("FFT_0000.CSV");
    const Table loaded = ReadCsv("FFT_0001.CSV");
    EXPECT_EQ(loaded.at("reference_db"), saved.at("level_db"));
}

TEST_F(TracesTest, ASavedDocumentLoadsBackAndOthersAreRefused) {
    int rc = Run("--sim-unpaced", std::string("wait 20\nkey F1\nwait 2\n") + kSaveCsv +
                                      kLoadNewest + "wait 2\n" + kSave + kExit);
    ExpectNormalEnd(rc);
    const Table saved = ReadCsv("FFT_0000.CSV");
    const Table loaded = ReadCsv("FFT_0001.CSV");
    EXPECT_EQ(loaded.at("reference_db"), saved.at("level_db"));

    // Another span (every frequency doubled), one cut short and a binary file, newest first.
    std::string good = test_dir::ReadText(dir / "DOC/FFT_0000.CSV");
    std::string other;
    std::istringstream in(good);
    for (std::string line; std::getline(in, line);) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos && line[0] >= '0' && line[0] <= '9') {
            char f[32];
            std::snprintf(f, sizeof f, "%.10g", 2 * std::stod(line.substr(0, comma)));
            line = f + line.substr(comma);
        }
        other += line + "\n";
    }
    std::string binary(3000, '\0');
    for (size_t i = 0; i < binary.size(); i++)
        binary[i] = static_cast<char>(i * 131 % 256);
    for (const char* n : {"FFT_0000.CSV", "FFT_0001.CSV"})
        fs::remove(dir / "DOC" / n);
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } files[] = {{"BINARY.CSV", binary, "is no spectrum document."},
                 {"CUT.CSV", good.substr(0, good.size() / 3), "is no spectrum document."},
                 {"OTHER.CSV", other, "is of another span."}};
    std::string script = "wait 20\n";
    for (int i = 0; i < 3; i++) {
        test_dir::WriteText(dir / "DOC" / files[i].name, files[i].bytes);
        fs::last_write_time(dir / "DOC" / files[i].name, now - std::chrono::seconds(10 * i));
        script += "key F6\nkey 5\nkey " + std::to_string(i + 1) + "\nwait 2\nscreenshot box" +
                  std::to_string(i) + ".png\nkey Esc\n";
    }
    rc = Run("--sim-unpaced", script + "wait 5\nkey F1\nwait 2\n" + kSave + kExit);
    ExpectNormalEnd(rc);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(files[i].name);
        const png_probe::Picture box = Shot("box" + std::to_string(i) + ".png");
        EXPECT_TRUE(png_probe::FindText(box, files[i].says, 0, 100, 150, 560, 330));
    }
    // Nothing was taken, and the analyser went on.
    const Table after = ReadCsv("FFT_0000.CSV");
    EXPECT_EQ(after.count("reference_db"), 0u);
}

TEST_F(TracesTest, PeakSearchFindsTheToneThenItsHarmonicsInOrder) {
    // The 1 kHz tone of the 5 kHz span lies at line 102.4; its harmonics at multiples of it,
    // 20, 26 and 32 dB down, stand well clear of the noise (the default 4th, 60 dB down, lost
    // to a noise bump now and then). Searched over the local maxima (detector off), then over
    // the peak table (detector on), each after twenty records however long they take.
    for (const char* detector : {"", "key F5\nkey 6\nkey 1\n"}) {
        SCOPED_TRACE(*detector ? "peak table" : "local maxima");
        fs::remove_all(dir / "DOC");
        fs::create_directory(dir / "DOC");
        std::string script =
            std::string("records 20\n") + detector + "records 20\nkey F1\nwait 2\n";
        for (int i = 0; i < 4; i++)
            script += std::string("key F7\nwait 2\n") +
                      (i == 0 ? "key F8\nkey Down\nkey Enter\nkey 1\nkey Enter\n" : kSave);
        ExpectNormalEnd(Run("--sim-unpaced --sim-harmonics 20,26,32", script + kExit));
        for (int i = 0; i < 4; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "FFT_%04d.PLT", i);
            EXPECT_NEAR(PlotCursor1(name), 102.4 * (i + 1), 1.0) << name;
        }
    }
}

} // namespace
