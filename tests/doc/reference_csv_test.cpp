// CSV spectrum documents read back as a reference trace: what the writer wrote comes back
// exactly, in every unit; anything else is refused with its reason.
#include "doc/reference_csv.h"

#include "doc/extra_documents.h"
#include "doc_fixture.h"

using namespace doc_test;

namespace {

constexpr double kLineHz = 500e3 / 512; // the fixture's 500 kHz span

// Each test makes a document with the real writer, alters the bytes if it needs to, and reads them
// back from a second file, so writer and reader are checked against each other without a stored
// sample.
class ReferenceCsvTest : public DocTest {
  protected:
    // Removing the old document first means the returned bytes can only come from this call,
    // though one name is used again and again.
    std::string Written() {
        fs::remove("DOC/FFT_0000.CSV");
        EXPECT_EQ(WriteSpectrumData(spectrum, "DOC/FFT_0000.CSV"), DATA_OK);
        return ReadFile("DOC/FFT_0000.CSV");
    }
    // The return value is only the status; the figures land in the member read, which the next
    // call reuses, so check them before reading again.
    int16_t Read(const std::string& bytes, double line_hz = kLineHz) {
        WriteFile("REF.CSV", bytes);
        return ReadReferenceCsv("REF.CSV", line_hz, &read);
    }
    ReferenceCsv read;
};

TEST_F(ReferenceCsvTest, WhatWasSavedComesBackInEveryUnit) {
    // A level is stored in tenths of a dB with 1000 at 0 dB, so these two stand for -3376.8 dB and
    // 3176.7 dB.
    spectrum.spectrum_level[5] = -32768; // the extremes of the level scale
    spectrum.spectrum_level[6] = 32767;
    settings.peaks_enabled = 1;
    DetectPeaks(&spectrum, 1, 0); // a peak table after the spectrum is no obstacle
    for (int16_t unit : {0, 1, 2, 4, 50, 600}) {
        for (uint8_t row : {uint8_t{0}, uint8_t{7}, uint8_t{12}}) {
            settings.ref_unit = unit;
            settings.ref_level_index = row;
            BuildReferenceTexts(settings.ref_unit);
            ASSERT_EQ(Read(Written()), REFERENCE_CSV_OK) << unit << " " << int(row);
            EXPECT_EQ(read.volts_pp, ref_level_table[row].volts_pp) << unit << " " << int(row);
            for (int k = 0; k < SPECTRUM_BINS; k++)
                ASSERT_EQ(read.level[k], spectrum.spectrum_level[k]) << unit << " " << k;
        }
    }
    // Level and unit value agree through both directions of the unit arithmetic.
    settings.ref_unit = 75;
    settings.ref_level_index = 3;
    // Level 877 is 877 / 10 - 100 = -12.3 dB, so both level arguments describe the same point and
    // the reference voltage must follow from them.
    EXPECT_NEAR(ReferenceVoltsFromLevel(75, -12.3, LevelInReferenceUnit(877)), 0.4, 1e-6);
}

TEST_F(ReferenceCsvTest, RefusesWhatIsNotSuchADocument) {
    const std::string good = Written();
    // The unaltered document has to pass, or the refusals below would not show that the edits
    // caused them.
    ASSERT_EQ(Read(good), REFERENCE_CSV_OK);
    const size_t header = good.find("frequency_hz");
    const size_t row9 = good.find("\n", good.find("\n", header) + 1) + 1; // the second row
    std::string binary(4000, '\0');
    for (size_t i = 0; i < binary.size(); i++)
        binary[i] = static_cast<char>(i * 37 % 251);
    std::string nul = good;
    // The NUL replaces a character inside the frequency field, leaving the length and all other
    // rows as they were.
    nul[row9 + 2] = '\0';
    std::string level_out_of_line = good;
    // Only the dB column changes; the unit column keeps its value, so the row contradicts itself.
    level_out_of_line[good.find(",", row9) + 1] = '9';
    std::string odd_spacing = good;
    odd_spacing[row9] = '7';
    struct Case {
        const char* what;
        std::string bytes;
        int16_t expected;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), REFERENCE_CSV_NOT_SPECTRUM},
        {"header only", good.substr(0, row9), REFERENCE_CSV_NOT_SPECTRUM},
        {"binary", binary, REFERENCE_CSV_NOT_SPECTRUM},
        {"empty", "", REFERENCE_CSV_NOT_SPECTRUM},
        {"a NUL byte", nul, REFERENCE_CSV_NOT_SPECTRUM},
        {"no title", good.substr(good.find('\n') + 1), REFERENCE_CSV_NOT_SPECTRUM},
        {"unknown unit",
         good.substr(0, header) + "frequency_hz,level_db,level_furlongs" +
             good.substr(good.find('\n', header)),
         REFERENCE_CSV_NOT_SPECTRUM},
        {"a line too long", good.substr(0, row9) + std::string(300, '1') + good.substr(row9),
         REFERENCE_CSV_NOT_SPECTRUM},
        {"lines not evenly spaced", odd_spacing, REFERENCE_CSV_NOT_SPECTRUM},
        {"a level and its unit value disagree", level_out_of_line, REFERENCE_CSV_NOT_SPECTRUM},
        {"CR LF line ends",
         [&] {
             std::string s;
             for (char c : good)
                 s += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return s;
         }(),
         REFERENCE_CSV_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.bytes), c.expected) << c.what;

    // The same good bytes are refused here because 100 kHz over 512 lines is 195.3125 Hz a line,
    // not 976.5625.
    EXPECT_EQ(Read(good, 100e3 / 512), REFERENCE_CSV_OTHER_SPAN);
    EXPECT_EQ(ReadReferenceCsv("DOC/NONE.CSV", kLineHz, &read), REFERENCE_CSV_UNREADABLE);
    // DOC is a directory, which counts as unreadable just like the absent file above.
    EXPECT_EQ(ReadReferenceCsv("DOC", kLineHz, &read), REFERENCE_CSV_UNREADABLE);
}

} // namespace
