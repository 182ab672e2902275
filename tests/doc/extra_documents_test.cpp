// The CSV spectrum data, read back by Python's csv module, and the PNG screen picture.
#include "doc/extra_documents.h"

#include <cmath>
#include <cstdlib>

#include "doc_fixture.h"
#include "dsp/traces.h"
#include "platform/png.h"

using namespace doc_test;
using namespace toolkit_test;

namespace {

// Reads a CSV document with Python's csv module: the comment lines, the spectrum table and the
// peak table, printed back one row a line with '|' between the cells.
const char* const kCsvReader = R"(import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
table = 'comment'
for row in rows:
    if not row:
        table = 'gap'
        continue
    if row[0].startswith('#'):
        print('#|' + ','.join(row))
        continue
    print(('H|' if row[0].endswith('hz') else 'R|') + '|'.join(row))
# The comment lines after the spectrum table hold the peak table.
after = False
for row in rows:
    if row and row[0] == 'frequency_hz':
        after = True
    elif after and row and row[0].startswith('# '):
        row[0] = row[0][2:]
        print(('P|' if row[0].endswith('hz') else 'Q|') + '|'.join(row))
)";

struct CsvRows {
    std::vector<std::string> comments;
    std::vector<std::vector<std::string>> headers, rows;
    std::vector<std::vector<std::string>> peak_headers, peak_rows; // in the comment lines
};

CsvRows ReadWithPython(const std::string& path) {
    WriteFile("read_csv.py", kCsvReader);
    CsvRows out;
    const std::string cmd = "python3 read_csv.py " + path + " >csv.out 2>csv.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile("csv.err");
    std::istringstream in(ReadFile("csv.out"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream parts(line.substr(2));
        while (std::getline(parts, cell, '|'))
            cells.push_back(cell);
        if (line[0] == '#')
            out.comments.push_back(line.substr(2));
        else if (line[0] == 'H')
            out.headers.push_back(cells);
        else if (line[0] == 'P')
            out.peak_headers.push_back(cells);
        else if (line[0] == 'Q')
            out.peak_rows.push_back(cells);
        else
            out.rows.push_back(cells);
    }
    return out;
}

bool HavePython() {
    return std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0;
}

class ExtraDocumentsTest : public DocTest {};

TEST_F(ExtraDocumentsTest, PythonCsvReadsTheSpectrumWithTheAnalysersLevelsAndThePeaks) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    settings.peaks_enabled = 1;
    settings.peaks_by_frequency = 1;
    DetectPeaks(&spectrum, settings.peaks_enabled, 1);
    ASSERT_GT(spectrum.peak_count, 2);
    settings.ref_level_index = 6;
    settings.average_type = 3;
    settings.auto_average = 1;
    ASSERT_EQ(WriteSpectrumData(spectrum, "DOC/S.CSV"), DATA_OK);
    CsvRows csv = ReadWithPython("DOC/S.CSV");

    const std::string comments = [&] {
        std::string all;
        for (const std::string& c : csv.comments)
            all += c + "\n";
        return all;
    }();
    for (const char* want :
         {"# model: TDS210\n", "# span: 0 to 500 kHz in 512 lines of 976.5625 Hz\n",
          "# window: Hanning\n", "# averaging: Pwr+Cpx, length AUTO\n", "unit dB\xC2\xB5\n",
          "# peaks: "})
        EXPECT_NE(comments.find(want), std::string::npos) << want << "\n" << comments;
    EXPECT_NE(comments.find("# date and time: "), std::string::npos);

    // The spectrum is the one table outside the comment lines; the peaks are in comment lines.
    ASSERT_EQ(csv.headers.size(), 1u);
    EXPECT_EQ(csv.headers[0], (std::vector<std::string>{"frequency_hz", "level_db", "level_dBuV"}));
    ASSERT_EQ(csv.peak_headers.size(), 1u);
    EXPECT_EQ(csv.peak_headers[0],
              (std::vector<std::string>{"peak_frequency_hz", "peak_level_db", "peak_level_dBuV"}));
    ASSERT_EQ(csv.rows.size(), static_cast<size_t>(SPECTRUM_BINS));
    ASSERT_EQ(csv.peak_rows.size(), static_cast<size_t>(spectrum.peak_count));
    const double ref_dbu = std::atof(RefLevelText(6)); // "+123.0dBµ"
    for (int k = 0; k < SPECTRUM_BINS; ++k) {
        const std::vector<std::string>& r = csv.rows[k];
        ASSERT_EQ(r.size(), 3u) << k;
        EXPECT_DOUBLE_EQ(std::atof(r[0].c_str()), k * 500000.0 / 512) << k;
        EXPECT_EQ(std::lround(std::atof(r[1].c_str()) * 10), spectrum.spectrum_level[k] - 1000)
            << k;
        EXPECT_NEAR(std::atof(r[2].c_str()), ref_dbu + (spectrum.spectrum_level[k] - 1000) / 10.0,
                    0.06)
            << k;
    }
    for (int i = 0; i < spectrum.peak_count; ++i) {
        const std::vector<std::string>& r = csv.peak_rows[i];
        EXPECT_DOUBLE_EQ(std::atof(r[0].c_str()), spectrum.peak_table[i].bin * 500000.0 / 512) << i;
        EXPECT_EQ(std::lround(std::atof(r[1].c_str()) * 10), spectrum.peak_table[i].level - 1000)
            << i;
    }

    settings.peaks_enabled = 0; // no detector, no peak table
    ASSERT_EQ(WriteSpectrumData(spectrum, "DOC/T.CSV"), DATA_OK);
    csv = ReadWithPython("DOC/T.CSV");
    EXPECT_EQ(csv.headers.size(), 1u);
    EXPECT_EQ(csv.rows.size(), static_cast<size_t>(SPECTRUM_BINS));
    EXPECT_TRUE(csv.peak_headers.empty());
}

// Each trace shown is a column of its own after the three, in dB relative to the reference in
// force; the peak table's comment lines stay as they were.
TEST_F(ExtraDocumentsTest, ShownTracesAddTheirColumns) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    ResetTraceTools();
    settings.peaks_enabled = 1;
    DetectPeaks(&spectrum, 1, 0);
    int16_t low[SPECTRUM_BINS];
    for (int k = 0; k < SPECTRUM_BINS; ++k)
        low[k] = static_cast<int16_t>(spectrum.spectrum_level[k] - 50);
    SwitchMinHold(true);
    UpdateHolds(low, 0);
    SwitchMaxHold(true); // on, but no record since: nothing to show yet
    StoreReference(spectrum.spectrum_level, ref_level_table[settings.ref_level_index].volts_pp / 2);
    ASSERT_EQ(WriteSpectrumData(spectrum, "DOC/H.CSV"), DATA_OK);
    const CsvRows csv = ReadWithPython("DOC/H.CSV");
    ASSERT_EQ(csv.headers.size(), 1u);
    EXPECT_EQ(csv.headers[0], (std::vector<std::string>{"frequency_hz", "level_db", "level_dBuV",
                                                        "min_hold_db", "reference_db"}));
    ASSERT_EQ(csv.rows.size(), static_cast<size_t>(SPECTRUM_BINS));
    for (int k = 0; k < SPECTRUM_BINS; ++k) {
        const std::vector<std::string>& r = csv.rows[k];
        ASSERT_EQ(r.size(), 5u) << k;
        EXPECT_EQ(std::lround(std::atof(r[3].c_str()) * 10), low[k] - 1000) << k;
        EXPECT_EQ(std::lround(std::atof(r[4].c_str()) * 10), spectrum.spectrum_level[k] - 60 - 1000)
            << k;
    }
    ResetTraceTools();
}

TEST_F(ExtraDocumentsTest, LevelInTheReferenceUnitAtZeroDbIsTheReferenceItself) {
    struct Case {
        int16_t unit;
        const char* column;
    } cases[] = {
        {0, "level_Vpp"},      {1, "level_Veff"},       {2, "level_dBuV"},
        {4, "level_dBm_4ohm"}, {50, "level_dBm_50ohm"}, {600, "level_dBm_600ohm"},
    };
    for (const Case& c : cases) {
        settings.ref_unit = c.unit;
        BuildReferenceTexts(settings.ref_unit);
        char column[24];
        ReferenceUnitColumn(column);
        EXPECT_STREQ(column, c.column);
        for (uint8_t row : {0, 6, 12}) {
            settings.ref_level_index = row;
            // The reference text's number, in V or mV for the volt units.
            double ref = std::atof(RefLevelText(row));
            if (std::strstr(RefLevelText(row), "mV")) ref /= 1000;
            EXPECT_NEAR(LevelInReferenceUnit(1000), ref, std::fabs(ref) * 1e-3 + 0.051)
                << c.unit << " " << RefLevelText(row);
            // 20 dB more: ten times the volts, or 20 more dB.
            const bool volts = c.unit <= 1;
            EXPECT_NEAR(LevelInReferenceUnit(1200),
                        volts ? 10 * LevelInReferenceUnit(1000) : LevelInReferenceUnit(1000) + 20,
                        1e-9 + std::fabs(LevelInReferenceUnit(1000)) * 1e-9);
        }
    }
}

TEST_F(ExtraDocumentsTest, PngIsTheScreenAsTheScreenshotShowsIt) {
    DrawAnalyser();
    ShowPointerAt(200, 200);
    ASSERT_EQ(WriteScreenPng("DOC/S.PNG"), DATA_OK);
    ASSERT_EQ(WritePng("shot.png"), 0);
    std::vector<uint8_t> doc, shot;
    int dw = 0, dh = 0, sw = 0, sh = 0;
    ASSERT_TRUE(ReadPngRgba("DOC/S.PNG", &doc, &dw, &dh));
    ASSERT_TRUE(ReadPngRgba("shot.png", &shot, &sw, &sh));
    EXPECT_EQ(dw, 640);
    EXPECT_EQ(dh, 480);
    EXPECT_TRUE(doc == shot);
    EXPECT_TRUE(PointerVisible());
}

TEST_F(ExtraDocumentsTest, FailedOrRefusedWritesLeaveNoHalfDocument) {
    DrawAnalyser();
    // The two writers: the spectrum's data, the screen's picture.
    const auto write_of = [this](bool data) {
        return [this, data](const char* path) {
            return data ? WriteSpectrumData(spectrum, path) : WriteScreenPng(path);
        };
    };
    struct Case {
        const char* path;
        bool data;
        long cut;
    } cases[] = {
        {"DOC/A.CSV", true, 0},  {"DOC/A.CSV", true, 300},   {"DOC/A.CSV", true, 9000},
        {"DOC/A.PNG", false, 0}, {"DOC/A.PNG", false, 2000},
    };
    for (const Case& c : cases) {
        FailWritesAfter(c.cut);
        EXPECT_EQ(write_of(c.data)(c.path), DATA_WRITE_FAILED) << c.path << " " << c.cut;
        HostSetFileCalls(nullptr);
        EXPECT_FALSE(fs::exists(c.path)) << c.path << " " << c.cut;
    }
    for (auto write : {write_of(true), write_of(false)}) {
        EXPECT_EQ(write("NODIR/X"), DATA_CANNOT_CREATE);
        WriteFile("DOC/MINE", "mine");
        EXPECT_EQ(write("DOC/MINE"), DATA_WRITE_FAILED); // the name is taken
        EXPECT_EQ(ReadFile("DOC/MINE"), "mine");
    }
}

} // namespace
