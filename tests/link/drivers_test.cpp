// The description files: line syntax, escapes, the span table, the format checks, every
// console line, and the shipped DRIVERS.LST and driver files.
#include "link/drivers.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a directory of its own and a blank driver state. The parser keeps its results in
// the globals scope_driver and scope_id_req, and the list stays open between calls, so whatever
// one test leaves there would otherwise be seen by the next.
class DriversTest : public ::testing::Test {
  protected:
    test_dir::TempDir dir{"orvante-drivers"};
    void SetUp() override {
        dir.Enter();
        // A load does not overwrite every field: without a usable Norm_File line, for instance,
        // the earlier name stays. The globals are therefore emptied before each test and not only
        // after a successful load.
        scope_driver = {};
        scope_id_req[0] = 0;
    }
    void TearDown() override {
        // An ASSERT that fails ends a test before its own close, so the list is closed here as
        // well. Most tests have closed it by then, which means that a second close has to be
        // harmless.
        CloseDriverList();
        dir.Leave();
    }
    static void Write(const char* name, const std::string& text) {
        // Binary mode keeps the bytes as given, which the cases with CR LF, a lone CR or a NUL
        // depend on. The unnamed stream is destroyed at the end of the statement, so the text is
        // on disk before the parser opens the file.
        std::ofstream(name, std::ios::binary) << text;
    }
    // Loads the driver file D.DRV, capturing what is printed.
    static int Load(const std::string& text, std::string* out = nullptr) {
        Write("D.DRV", text);
        // The capture begins just before the load and is ended right after it, so the text
        // returned holds the loader's console lines and nothing else.
        testing::internal::CaptureStdout();
        int status = LoadDriverFile("D.DRV");
        std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return status;
    }
};

// The doubled backslash puts the two characters \n into the file, for the parser to turn into a
// line feed; the single one ends the line in the file itself. A list made from this head reads
// with status 0, so driver lines can be appended to it.
const std::string list_head = "Scope_Id_Req = {ID?\\n}\nEOM = {\\n}\n";

// A complete driver file with N = 3 spans; replace one line to test it.
std::string DriverFile(const std::string& replace_key = "", const std::string& with = "") {
    // The keys stand in the order in which the loader looks for them. The three labels are seven
    // characters long, the three formats five, and the format of each span differs, so that a
    // mix-up of spans shows.
    const char* lines[] = {
        "Norm_File = {N.NRM}\n",
        "Reset_On_Exit = {RESET\\n}\n",
        "Entry_Setup = {SETUP\\nMORE\\n}\n",
        "Horiz_Scale = {HOR }\n",
        "Vert_Scale = {VER }\n",
        "Trigger_Setup = {TRIG %.3E;COUP %s}\n",
        "Data_Req = {CURVE?\\n}\n",
        "x_set_MAX = {3}\n",
        "menu_x[1] = {500 Hz ,%5.1f,2.5E-1}\n",
        "menu_x[2] = {12.5KHz,%5.2f,1E-2}\n",
        "menu_x[3] = {1.25MHz,%5.3f,1E-4}\n",
    };
    std::string text;
    for (const char* l : lines) {
        std::string line = l;
        // rfind with position 0 is a test for "starts with". An empty replacement removes the
        // line; any other must bring its own line feed and may be longer than one line. A key that
        // matches nothing leaves the file complete.
        if (!replace_key.empty() && line.rfind(replace_key, 0) == 0)
            text += with;
        else
            text += line;
    }
    return text;
}

TEST_F(DriversTest, DriverListLineSyntax) {
    // A good EOM line goes with nearly every case, so that a status of 8 comes from the
    // Scope_Id_Req line under test.
    const std::string eom = "EOM = {x}\n";
    // The line-length rows in numbers: the key line has 20 characters without its line feed. After
    // 79 blanks the whole is 79 + 20 + 1 = 100 and fits one piece; after 80 the line feed falls
    // into the next piece and the line does not count. After 100 x the key begins a piece, after
    // 99 its S is still in the first. The NUL row gives its length, 21, because a plain literal
    // would end at the NUL.
    struct {
        std::string text;
        int status;
        // The value after escapes: \n, \t and \r become control characters and \{ gives a closing
        // brace. A doubled backslash is no escape: the three characters \\n give a backslash and a
        // line feed. Null where the read fails.
        const char* id_req;
    } cases[] = {
        {"Scope_Id_Req={ID?}\n" + eom, 0, "ID?"},
        {" \tScope_Id_Req \t= \t{ ID? }  \t\n" + eom, 0, " ID? "},
        {"Scope_Id_Req = {" + std::string(20, 'q') + "}\n" + eom, 0, "qqqqqqqqqqqqqqqqqqqq"},
        {"Scope_Id_Req = {" + std::string(21, 'q') + "}\n" + eom, 8, nullptr},
        {"Scope_Id_Req = {}\n" + eom, 8, nullptr},
        {"Scope_Id_Req = {ID?} x\n" + eom, 8, nullptr},
        {"Scope_Id_Req = {ID?}}\n" + eom, 8, nullptr},
        {"Scope_Id_Req = {ID?\n" + eom, 8, nullptr},
        {"Scope_Id_Req {ID?}\n" + eom, 8, nullptr},
        {"scope_id_req = {ID?}\n" + eom, 8, nullptr},
        {"Scope_Id_ReqX = {ID?}\n" + eom, 8, nullptr},
        {"# Scope_Id_Req = {ID?}\n" + eom, 8, nullptr},
        {eom + "Scope_Id_Req = {ID?}", 8, nullptr}, // last line without a line end
        {"Scope_Id_Req = {ID?}\r\nEOM = {x}\r\n", 0, "ID?"},
        {"Scope_Id_Req = {ID?}\r\r\n" + eom, 8, nullptr}, // a lone CR is no blank
        {"Scope_Id_Req = {I\\{D}\n" + eom, 0, "I}D"},
        {"Scope_Id_Req = {a\\\\b\\x\\}\n" + eom, 0, "a\\\\b\\x\\"},
        {"Scope_Id_Req = {\\\\n}\n" + eom, 0, "\\\n"},
        {"Scope_Id_Req = {\\t\\r\\n}\n" + eom, 0, "\t\r\n"},
        {"Scope_Id_Req = {A}\nScope_Id_Req = {B}\n" + eom + "Scope_Id_Req = {C}\n", 0, "B"},
        {std::string("Scope_Id_Req = {I\0D}\n", 21) + eom, 8, nullptr},
        // Lines are read in pieces of 100: the rest of a longer line is a line of its own.
        {std::string(100, 'x') + "Scope_Id_Req = {ID?}\n" + eom, 0, "ID?"},
        {std::string(99, 'x') + "Scope_Id_Req = {ID?}\n" + eom, 8, nullptr},
        {std::string(79, ' ') + "Scope_Id_Req = {ID?}\n" + eom, 0, "ID?"},
        {std::string(80, ' ') + "Scope_Id_Req = {ID?}\n" + eom, 8, nullptr},
        {"EOM = {x}\n", 8, nullptr},
        {"", 8, nullptr},
    };
    for (auto& c : cases) {
        Write("DRIVERS.LST", c.text);
        // Several rows expect the same ID?, so a value left by the row before could hide a key
        // that was not stored.
        scope_id_req[0] = 0;
        EXPECT_EQ(ReadDriverList(), c.status) << c.text;
        if (c.id_req && c.status == 0) {
            EXPECT_STREQ(scope_id_req, c.id_req) << c.text;
        }
        // A successful read leaves the list open for FindDriverLine; it is closed here before the
        // next pass writes the file anew.
        CloseDriverList();
    }
}

TEST_F(DriversTest, EndOfMessageKeyAndMissingFile) {
    // This has to come before the loop, while the directory holds no DRIVERS.LST: 4 means that
    // there is no list, 8 below that the list lacks a usable key.
    EXPECT_EQ(ReadDriverList(), 4);
    struct {
        // An end of message may have ten characters: 0123456789 is taken, and with an A added it
        // is refused whole, not cut.
        const char* eom_line;
        int status;
        const char* eom;
    } cases[] = {
        {"EOM = {\\n}\n", 0, "\n"},
        {"EOM={\\r\\n}\n", 0, "\r\n"},
        {"EOM = {0123456789}\n", 0, "0123456789"},
        {"EOM = {0123456789A}\n", 8, nullptr},
        {"EOM = \n", 8, nullptr},
    };
    for (auto& c : cases) {
        Write("DRIVERS.LST", std::string("Scope_Id_Req = {ID?}\n") + c.eom_line);
        EXPECT_EQ(ReadDriverList(), c.status) << c.eom_line;
        if (c.eom) {
            EXPECT_STREQ(scope_driver.eom, c.eom);
        }
        CloseDriverList();
    }
}

TEST_F(DriversTest, FindDriverLineTakesTheFirstPrefix) {
    // The lines are tried from the top, and a line counts when its second field is a prefix of the
    // answer. SHORT wins over LONG because ID TEK comes first, although the later prefix is
    // longer. A malformed line is passed over: the nine-character model TOOLONGXX is skipped and
    // the next line with the same prefix gives OK. X fails on its 13-character file name, Y on the
    // text after the last brace.
    Write("DRIVERS.LST", list_head + "Driver_Line = {SHORT} {ID TEK} {SHORT.DRV}\n"
                                     "Driver_Line = {LONG} {ID TEK/TDS 210} {LONG.DRV}\n"
                                     " Driver_Line={A\\n}{ID ACME}  \t{A\\{.DRV}\n"
                                     "Driver_Line = {TOOLONGXX} {ID BIG} {BIG.DRV}\n"
                                     "Driver_Line = {OK} {ID BIG} {BIG.DRV}\n"
                                     "Driver_Line = {X} {ID X} {ABCDEFGHIJKLM}\n"
                                     "Driver_Line = {Y} {ID Y} {Y.DRV} z\n");
    ASSERT_EQ(ReadDriverList(), 0);
    EXPECT_STREQ(scope_id_req, "ID?\n");
    EXPECT_STREQ(scope_driver.eom, "\n");
    struct {
        const char* answer;
        bool found;
        const char* model;
        const char* file;
    } cases[] = {
        {"ID TEK/TDS 210,CF:91.1CT\n", true, "SHORT", "SHORT.DRV"},
        {"ID TEK", true, "SHORT", "SHORT.DRV"},
        {"ID TE", false, nullptr, ""},
        {"ID ACME 1\n", true, "A\\n", "A}.DRV"}, // the model keeps its escapes until loaded
        {"ID BIG", true, "OK", "BIG.DRV"},
        {"ID X", false, nullptr, ""},
        {"ID Y", false, nullptr, ""},
        {"", false, nullptr, ""},
    };
    for (auto& c : cases) {
        // Room for twelve characters and the terminator. The junk shows that a search without a
        // match empties the name and does not merely leave it alone.
        char file[13] = "junk";
        // Cleared on each pass, since two rows in succession expect SHORT and the second could
        // pass on what the first stored.
        scope_driver.model[0] = 0;
        EXPECT_EQ(FindDriverLine(c.answer, file), c.found) << c.answer;
        EXPECT_STREQ(file, c.file) << c.answer;
        if (c.model) {
            EXPECT_STREQ(scope_driver.model, c.model) << c.answer;
        }
    }
    CloseDriverList();
    char file[13];
    // The same answer was found while the list was open, so only the close can make the
    // difference.
    EXPECT_FALSE(FindDriverLine("ID TEK", file)) << "the list is closed";
}

TEST_F(DriversTest, LoadsEveryKeyInSpanOrder) {
    std::string printed;
    // The model is set by hand in the form FindDriverLine leaves it, with its escape still in
    // place. The console line prints that form, and the load then turns it into a tab.
    strcpy(scope_driver.model, "M\\tX");
    ASSERT_EQ(Load(DriverFile(), &printed), 0);
    EXPECT_EQ(printed, "\n\aDETECT SCOPE model: M\\tX....\nScanning file: D.DRV\nDone.\n\a");
    const ScopeDriver& d = scope_driver;
    EXPECT_STREQ(d.model, "M\tX");
    EXPECT_STREQ(d.norm_file, "N.NRM");
    EXPECT_STREQ(d.reset_on_exit, "RESET\n");
    EXPECT_STREQ(d.entry_setup, "SETUP\nMORE\n");
    EXPECT_STREQ(d.horiz_scale, "HOR ");
    EXPECT_STREQ(d.vert_scale, "VER ");
    EXPECT_STREQ(d.trigger_setup, "TRIG %.3E;COUP %s");
    EXPECT_STREQ(d.data_req, "CURVE?\n");
    // An ASSERT, because the checks below index labels and spans up to this count.
    ASSERT_EQ(d.span_count, 3);
    // Labels in the order of the lines, spans in the reverse order.
    EXPECT_STREQ(d.span_labels[0], "500 Hz ");
    EXPECT_STREQ(d.span_labels[1], "12.5KHz");
    EXPECT_STREQ(d.span_labels[2], "1.25MHz");
    // With three spans, menu_x[3] becomes spans[0] and menu_x[1] becomes spans[2], while
    // span_labels keeps the order of the file. A label index i therefore belongs to spans[2 - i].
    struct {
        float full_scale;
        char multiplier;
        const char* format;
        const char* arg;
    } spans[] = {{1.25f, 'M', "%5.3f", "1E-4"},
                 {12.5f, 'K', "%5.2f", "1E-2"},
                 {500, ' ', "%5.1f", "2.5E-1"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(d.spans[i].full_scale, spans[i].full_scale) << i;
        EXPECT_EQ(d.spans[i].multiplier, spans[i].multiplier) << i;
        EXPECT_STREQ(d.spans[i].freq_format, spans[i].format) << i;
        EXPECT_STREQ(d.spans[i].horiz_arg, spans[i].arg) << i;
    }
}

TEST_F(DriversTest, MissingKeyStopsTheLoadWithItsLine) {
    // Listed in the order of the search; the check that nothing is searched for after the missing
    // key relies on the loader stopping at the first one.
    const char* keys[] = {"Reset_On_Exit", "Entry_Setup", "Horiz_Scale", "Vert_Scale",
                          "Trigger_Setup", "Data_Req",    "x_set_MAX"};
    for (const char* key : keys) {
        std::string printed;
        EXPECT_EQ(Load(DriverFile(key, ""), &printed), 0x10) << key;
        std::string expected = std::string("searching for ") + key + ".... Not found!\n";
        EXPECT_NE(printed.find(expected), std::string::npos) << printed;
        // The second search starts one character further on because the expected line itself
        // begins with "searching for"; a further hit would be a later key.
        EXPECT_EQ(printed.find("searching for", printed.find(expected) + 1), std::string::npos)
            << "the keys after it are not looked for: " << printed;
        EXPECT_EQ(printed.find("Done."), std::string::npos);
    }
    std::string printed;
    // A gap in the span lines stops the load too: x_set_MAX promises three, so each index from 1
    // to 3 must have a line that counts.
    EXPECT_EQ(Load(DriverFile("menu_x[2]", ""), &printed), 0x10);
    EXPECT_NE(printed.find("searching for menu_x[2].... Not found!\n"), std::string::npos);

    // Norm_File is optional and the previous name stays.
    strcpy(scope_driver.norm_file, "OLD.NRM");
    // An empty value is reported as not found, yet the status is 0 and the name set above
    // survives, unlike the required keys before.
    EXPECT_EQ(Load(DriverFile("Norm_File", "Norm_File = {}\n"), &printed), 0);
    EXPECT_NE(printed.find("searching for Norm_File.... Not found!\n"), std::string::npos);
    EXPECT_STREQ(scope_driver.norm_file, "OLD.NRM");

    // One character too many makes a key count as missing: Data_Req is refused at 21. Entry_Setup
    // takes 255 characters and not 256; even the longer line has 15 + 256 + 2 = 273 characters,
    // below the 299 of one read, so it is the value's length that fails and not a split line.
    EXPECT_EQ(Load(DriverFile("Data_Req", "Data_Req = {" + std::string(21, 'D') + "}\n")), 0x10);
    EXPECT_EQ(Load(DriverFile("Entry_Setup", "Entry_Setup = {" + std::string(255, 'E') + "}\n")),
              0);
    EXPECT_EQ(Load(DriverFile("Entry_Setup", "Entry_Setup = {" + std::string(256, 'E') + "}\n")),
              0x10);
}

TEST_F(DriversTest, DriverFileIsReadInPiecesOf299) {
    struct {
        // 279 blanks, 19 characters and the line feed make 299, just one piece. With 280 the line
        // feed is left for the next piece, and the key is not recognised.
        int blanks;
        int status;
    } cases[] = {{279, 0}, {280, 0x10}};
    for (auto c : cases) {
        // Blanks, then a 19-character Data_Req line with its line feed.
        std::string line = std::string(c.blanks, ' ') + "Data_Req = {CURVE?}\n";
        EXPECT_EQ(Load(DriverFile("Data_Req", line)), c.status) << line.size();
    }
    // The rest of a split line is read as a line of its own.
    EXPECT_EQ(Load(DriverFile("Data_Req", std::string(299, '-') + "Data_Req = {Q}\n")), 0);
    EXPECT_STREQ(scope_driver.data_req, "Q");
}

TEST_F(DriversTest, SpanCountValues) {
    struct {
        // The number is read as C writes it: 0x15 is 21, and 08 fails because 8 is no octal digit.
        // Blanks may come before it but not after. 1 and 21 are out of range. With 0X02 the file
        // still has a menu_x[3] line, which is surplus and does no harm.
        const char* value;
        int status;
        int count;
    } cases[] = {
        {"{3}", 0, 3},       {"{ \t3}", 0, 3},  {"{03}", 0, 3},
        {"{0x3}", 0, 3},     {"{0X02}", 0, 2},  {"{+3}", 0, 3},
        {"{3 }", 0x10, 0},   {"{1}", 0x10, 0},  {"{21}", 0x10, 0},
        {"{0x15}", 0x10, 0}, {"{-3}", 0x10, 0}, {"{08}", 0x10, 0},
        {"{}", 0x10, 0},     {"{3x}", 0x10, 0}, {"{99999999999999999999}", 0x10, 0},
    };
    for (auto& c : cases) {
        std::string printed;
        EXPECT_EQ(
            Load(DriverFile("x_set_MAX", std::string("x_set_MAX = ") + c.value + "\n"), &printed),
            c.status)
            << c.value;
        if (c.status == 0)
            EXPECT_EQ(scope_driver.span_count, c.count) << c.value;
        else
            EXPECT_NE(printed.find("searching for x_set_MAX.... Not found!"), std::string::npos);
    }
    // Sixteen spans from a hexadecimal count.
    std::string text = DriverFile("x_set_MAX", "x_set_MAX = {0x10}\n");
    // DriverFile already supplies spans 1 to 3, so these complete the sixteen. Adding 100 keeps
    // each number at three digits and each label at seven characters. The last line, 116 KHz,
    // becomes spans[0] but stays label 15.
    for (int i = 4; i <= 16; i++)
        text += "menu_x[" + std::to_string(i) + "] = {" + std::to_string(100 + i) +
                " KHz,%5.1f,1E-3}\n";
    ASSERT_EQ(Load(text), 0);
    EXPECT_EQ(scope_driver.span_count, 16);
    EXPECT_FLOAT_EQ(scope_driver.spans[0].full_scale, 116);
    EXPECT_STREQ(scope_driver.span_labels[15], "116 KHz");
}

TEST_F(DriversTest, SpanLinesThatCount) {
    struct {
        const char* line; // stands for menu_x[2]
        // False when the line is ignored; index 2 is then missing and the load ends with 0x10. A
        // label needs seven characters, with blanks allowed after them, and a format five, so
        // 500KHz and %5f do not count. The argument has one to seven characters.
        bool counts;
        float full_scale;
        // In these rows the multiplier is the label's fifth character, whatever that is, with a
        // blank in place of an H. So 5.0E1Hz gives the digit 1, and "50 KHz " gives a blank
        // because its K is the fourth character.
        char multiplier;
        const char* arg;
    } cases[] = {
        {"menu_x[2] = {500 KHz,%5.1f,5E-4}", true, 500, 'K', "5E-4"},
        {"  menu_x[ 2]={500 KHz  \t,%5.1f\t,5E-4}  ", true, 500, 'K', "5E-4"},
        {"menu_x[2] = {2.50 Hz,%5.2f,5}", true, 2.5f, ' ', "5"},
        {"menu_x[2] = {250 Hz ,%5.1f,5E-1}", true, 250, ' ', "5E-1"},
        {"menu_x[2] = {1.25MHz,%5.3f, 1E-4}", true, 1.25f, 'M', " 1E-4"},
        {"menu_x[2] = {5.0E1Hz,%5.1f,2.5}", true, 50, '1', "2.5"},
        {"menu_x[2] = {500 KHz,%5.1f,1234567}", true, 500, 'K', "1234567"},
        {"menu_x[2] = {500KHz,%5.1f,5E-4}", false, 0, 0, nullptr},
        {"menu_x[2] = {500 KHz ,%5.1f,5E-4}", true, 500, 'K', "5E-4"},
        {"menu_x[2] = {50 KHz ,%5.1f,5E-4}", true, 50, ' ', "5E-4"}, // the blank is the 7th
        {"menu_x[2] = {500 KHz, %5.1f,5E-4}", false, 0, 0, nullptr},
        {"menu_x[2] = {500 KHz,%5f,5E-4}", false, 0, 0, nullptr},
        {"menu_x[2] = {500 KHz,%5.1f,12345678}", false, 0, 0, nullptr},
        {"menu_x[2] = {500 KHz,%5.1f,}", false, 0, 0, nullptr},
        {"menu_x[2] = {500 KHz,%5.1f}", false, 0, 0, nullptr},
        {"menu_x [2] = {500 KHz,%5.1f,5E-4}", false, 0, 0, nullptr},
        {"menu_x[2 ] = {500 KHz,%5.1f,5E-4}", false, 0, 0, nullptr},
        {"menu_x[2] = {500 KHz,%5.1f,5E-4} ;", false, 0, 0, nullptr},
    };
    for (auto& c : cases) {
        std::string printed;
        int status = Load(DriverFile("menu_x[2]", std::string(c.line) + "\n"), &printed);
        EXPECT_EQ(status, c.counts ? 0 : 0x10) << c.line << "\n" << printed;
        if (!c.counts) continue;
        // Span 2 of three is the middle one, so it has index 1 in the reversed spans as well as in
        // the labels.
        const SpanEntry& e = scope_driver.spans[1];
        EXPECT_FLOAT_EQ(e.full_scale, c.full_scale) << c.line;
        EXPECT_EQ(e.multiplier, c.multiplier) << c.line;
        EXPECT_STREQ(e.horiz_arg, c.arg) << c.line;
    }
    // A line that does not count leaves room for a later one with the same index; arguments
    // keep their backslashes.
    std::string text = DriverFile("menu_x[2]", "menu_x[2] = {50 KHz,%5.1f,1}\n") +
                       "menu_x[2] = {50.0KHz,%5.2f,2\\n}\nmenu_x[2] = {99.0KHz,%5.2f,3}\n";
    // Three lines carry index 2 here. The first has a label of six characters and is passed over,
    // the second is taken, and the third comes too late to replace it.
    ASSERT_EQ(Load(text), 0);
    EXPECT_STREQ(scope_driver.span_labels[1], "50.0KHz");
    EXPECT_STREQ(scope_driver.spans[1].horiz_arg, "2\\n");
}

TEST_F(DriversTest, SpanLabelsThatAreNoPositiveNumberAreRejected) {
    // The label's number is the span's full scale: zero, negative, no number at all or more
    // than seven characters can write is a bad key, reported like a bad format.
    for (const char* label : {"0.0 KHz", "-50 KHz", "ABC KHz", "  . MHz", "9E9 MHz", "1E99 Hz"}) {
        std::string printed;
        std::string line = std::string("menu_x[2] = {") + label + ",%5.1f,5E-4}\n";
        // The format and the argument are good in each row, so only the label can cause the
        // rejection. The message tells it from a line that was not found: the line has the right
        // shape, but its number is unusable.
        EXPECT_EQ(Load(DriverFile("menu_x[2]", line), &printed), 0x10) << label;
        EXPECT_NE(printed.find(std::string("searching for menu_x[2].... rejected: label ") + label),
                  std::string::npos)
            << printed;
    }
    // The smallest and the largest that fit.
    for (const char* label : {"1E-3 Hz", "9999999"}) {
        std::string line = std::string("menu_x[2] = {") + label + ",%5.1f,5E-4}\n";
        // The second label has no unit at all; seven nines are accepted as a number alone.
        EXPECT_EQ(Load(DriverFile("menu_x[2]", line)), 0) << label;
    }
}

TEST_F(DriversTest, TriggerFormatCheck) {
    struct {
        // The text is later used as a printf format with a floating-point value and a string, in
        // that order, so it must hold one floating conversion followed by one %s. Anything else
        // would read arguments that are not there or of another type; a * would take one more. %%
        // consumes nothing and is allowed.
        const char* format;
        // True where CheckTriggerFormat returns null; otherwise it returns a reason. Length counts
        // too: the last two rows have the same conversions and differ only in their tails, 72
        // characters against 61.
        bool safe;
    } cases[] = {
        {"TRIGGER:MAIN:LEVEL %.3E;:TRIGGER:MAIN:EDGE:COUPLING %s", true},
        {"%f%s", true},
        {"100%% %+08.2lf %-9s%%", true},
        {"%g %.8s", true},
        {"%s %f", false},
        {"%f", false},
        {"%s", false},
        {"no conversion", false},
        {"%f %s %s", false},
        {"%f %f %s", false},
        {"%d %s", false},
        {"%f %s %n", false},
        {"%*f %s", false},
        {"%f %*s", false},
        {"%f %s %", false},
        {"%123f %s", false},
        {"%99f %s", false}, // 99 characters and more
        {"LEVEL %.3E;:TRIGGER:MAIN:EDGE:COUPLING %s and a long tail after it......", false},
        {"LEVEL %.3E;:TRIGGER:MAIN:EDGE:COUPLING %s and a shorter tail.", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(CheckTriggerFormat(c.format) == nullptr, c.safe) << c.format;

    std::string printed;
    EXPECT_EQ(Load(DriverFile("Trigger_Setup", "Trigger_Setup = {LEVEL %s %f}\n"), &printed), 0x10);
    EXPECT_NE(printed.find("Trigger_Setup.... rejected: "), std::string::npos) << printed;
    // Data_Req is the next key after Trigger_Setup, so its absence from the output shows that the
    // load stopped at the rejection.
    EXPECT_EQ(printed.find("Data_Req"), std::string::npos);
    // Escapes are applied before the check: \{ is a brace, not the start of a conversion.
    EXPECT_EQ(Load(DriverFile("Trigger_Setup", "Trigger_Setup = {\\{%f\\{ %s\\n}\n")), 0);
    EXPECT_STREQ(scope_driver.trigger_setup, "}%f} %s\n");
}

TEST_F(DriversTest, FrequencyFormatCheck) {
    struct {
        // Stricter than the trigger format: the whole text must be a single floating conversion,
        // with no characters around it and no length modifier, so %lf fails here although the
        // trigger check takes %08.2lf.
        const char* format;
        bool safe;
    } cases[] = {
        {"%5.1f", true},  {"%5.0f", true},  {"%-5.f", true},  {"%+5.e", true}, {"%#4G", true},
        {"%5.1d", false}, {"%5sxx", false}, {" %4f", false},  {"%4f ", false}, {"%5.1%", false},
        {"%.99f", false}, {"%n%f", false},  {"%5.*f", false}, {"%lf", false},  {"5.1f", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(CheckFrequencyFormat(c.format) == nullptr, c.safe) << c.format;

    std::string printed;
    EXPECT_EQ(Load(DriverFile("menu_x[3]", "menu_x[3] = {1.25MHz,%5.1x,1E-4}\n"), &printed), 0x10);
    EXPECT_NE(printed.find("menu_x[3].... rejected: format %5.1x"), std::string::npos) << printed;
}

TEST_F(DriversTest, MissingDriverFileIs0x40AndClosesTheList) {
    // The list names NONE.DRV, but the file is not created, so the lookup succeeds and only the
    // load can fail.
    Write("DRIVERS.LST", list_head + "Driver_Line = {TDS210} {ID TEK/TDS 210} {NONE.DRV}\n");
    ASSERT_EQ(ReadDriverList(), 0);
    char file[13];
    ASSERT_TRUE(FindDriverLine("ID TEK/TDS 210\n", file));
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadDriverFile(file), 0x40);
    // The whole output is compared: the model and file name are announced before the file is
    // opened, and no "Done." follows.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\aDETECT SCOPE model: TDS210....\nScanning file: NONE.DRV\n");
    // The same answer matched before the load; now it does not, because the failed load has closed
    // the list.
    EXPECT_FALSE(FindDriverLine("ID TEK/TDS 210\n", file));
}

// The shipped files, as they are copied into the run directory.
TEST_F(DriversTest, ShippedFilesLoadAndAgreeWithTheInstrument) {
    dir.CopyAssets({"DRIVERS.LST", "TDS210.DRV", "TDS220.DRV", "TDS224.DRV", "TDS210.NRM",
                    "TDS220.NRM", "TDS224.NRM"});
    struct {
        const char* answer;
        const char* model;
        const char* file;
        const char* norm_file;
        int span_count;
        float first_span_hz; // spans[0], the span of a first start
    } models[] = {
        // The answers in the programmer manual's ID? format.
        {"ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n", "TDS210", "TDS210.DRV",
         "TDS210.NRM", 13, 5000},
        {"ID TEK/TDS 220,CF:91.1CT,FV:v1.00 TDS2CM:CMV:v1.00\n", "TDS220", "TDS220.DRV",
         "TDS220.NRM", 14, 5000},
        {"ID TEK/TDS 224,CF:91.1CT,FV:v1.16 TDS2MM:MMV:v1.00\n", "TDS224", "TDS224.DRV",
         "TDS224.NRM", 14, 5000},
    };
    for (auto& m : models) {
        // Emptied for each model, so that a key missing from one shipped file cannot pass on the
        // value loaded for the model before.
        scope_driver = {};
        ASSERT_EQ(ReadDriverList(), 0);
        EXPECT_STREQ(scope_id_req, "ID?\n");
        EXPECT_STREQ(scope_driver.eom, "\n");
        char file[13];
        ASSERT_TRUE(FindDriverLine(m.answer, file));
        EXPECT_STREQ(file, m.file);
        testing::internal::CaptureStdout();
        ASSERT_EQ(LoadDriverFile(file), 0);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Done.\n\a"), std::string::npos);
        const ScopeDriver& d = scope_driver;
        EXPECT_STREQ(d.model, m.model);
        EXPECT_STREQ(d.norm_file, m.norm_file);
        if (m.norm_file[0]) {
            EXPECT_TRUE(fs::exists(m.norm_file));
        }
        EXPECT_EQ(CheckTriggerFormat(d.trigger_setup), nullptr);
        EXPECT_STREQ(d.data_req, "CURVE?\n");
        std::string setup = d.entry_setup;
        EXPECT_NE(setup.find("1024\n"), std::string::npos);
        // Channel 1 on (a CURVe? of a channel not displayed answers nothing) and continuous
        // acquisition (single-sequence would freeze the record), both before the run.
        size_t run = setup.find("ACQ:STATE RUN\n");
        // find gives npos, the largest size_t, for a text that is absent, so a command missing on
        // the left of EXPECT_LT fails the check as well as one in the wrong place.
        EXPECT_LT(setup.find("SEL:CH1 ON\n"), setup.find("DAT:SOU CH1\n"));
        EXPECT_LT(setup.find("ACQ:STOPA RUNST\n"), run);
        // A missing run command would make each comparison with it true, so its presence needs a
        // check of its own.
        EXPECT_NE(run, std::string::npos);
        // The trigger the level is computed for, and CH1 with its DC and no offset; each
        // command on a line of its own (a lost byte loses one command).
        // The bandwidth limit off (it takes the top spans down) and the main time base shown
        // (in the window view the record follows the window's time base).
        for (const char* line :
             {"\nTRIG:MAI:MOD AUTO\n", "\nTRIG:MAI:TYP EDG\n", "\nTRIG:MAI:EDGE:SOU CH1\n",
              "\nCH1:COUP DC\n", "\nCH1:POS 0\n", "\nCH1:BAN OFF\n", "\nHOR:VIEW MAI\n"})
            EXPECT_LT(setup.find(line), run) << line;
        // The end leaves headers and long forms on, as at power-on; what was taken is asked.
        EXPECT_STREQ(d.reset_on_exit, "ACQ:STATE RUN;:HEAD ON;VERB ON\n");
        EXPECT_STREQ(d.vert_query, "CH1:PRO?;SCA?;BAN?\n");
        EXPECT_EQ(setup.find(';'), std::string::npos);
        // Without the closing line feed the instrument would take the next string sent as part of
        // the last command.
        EXPECT_EQ(d.entry_setup[strlen(d.entry_setup) - 1], '\n');
        EXPECT_EQ(d.reset_on_exit[strlen(d.reset_on_exit) - 1], '\n');
        EXPECT_EQ(d.span_count, m.span_count);
        // Only K is scaled, which is enough for 5000 Hz. By the formula below this span belongs to
        // 125 / 5000 = 0.025 seconds per division.
        EXPECT_FLOAT_EQ(d.spans[0].full_scale * (d.spans[0].multiplier == 'K' ? 1e3f : 1.f),
                        m.first_span_hz);
        for (int i = 0; i < d.span_count; i++) {
            const SpanEntry& e = d.spans[i];
            EXPECT_EQ(CheckFrequencyFormat(e.freq_format), nullptr) << e.freq_format;
            // Full scale = 125 / (seconds per division); spans[0] (the default) is the narrowest.
            double unit = e.multiplier == 'M' ? 1e6 : e.multiplier == 'K' ? 1e3 : 1;
            EXPECT_EQ(e.multiplier == ' ' || e.multiplier == 'K' || e.multiplier == 'M', true);
            // The tolerance is relative because full_scale is a float: at 1.25 MHz it allows 1.25
            // Hz, while a fixed small one would fail on rounding.
            EXPECT_NEAR(e.full_scale * unit, 125 / atof(e.horiz_arg), 1e-6 * e.full_scale * unit)
                << e.horiz_arg;
            if (i > 0) {
                double prev = d.spans[i - 1].full_scale * (d.spans[i - 1].multiplier == 'M'   ? 1e6
                                                           : d.spans[i - 1].multiplier == 'K' ? 1e3
                                                                                              : 1);
                // Strictly rising, so two equal spans fail too; with the reversed order this means
                // that the driver file lists the widest span first.
                EXPECT_GT(e.full_scale * unit, prev);
            }
            // Seconds per division the model takes: 5 ns to 5 s in a 1-2.5-5 sequence.
            double spd = atof(e.horiz_arg);
            // For 0.025 the logarithm is about -1.6, the decade 0.01 and the mantissa 2.5. The
            // small addend keeps an exact power of ten, whose logarithm may come out a hair low,
            // from falling into the decade below with a mantissa of 10.
            double decade = pow(10.0, floor(log10(spd) + 1e-9));
            double mantissa = spd / decade;
            EXPECT_TRUE(fabs(mantissa - 1) < 1e-9 || fabs(mantissa - 2.5) < 1e-9 ||
                        fabs(mantissa - 5) < 1e-9)
                << e.horiz_arg;
            EXPECT_GE(spd, 5e-9);
            EXPECT_LE(spd, 5.0);
            // The full-scale frequency fits the format's five characters.
            char text[32];
            snprintf(text, sizeof text, e.freq_format, double(e.full_scale));
            // A width of 5 in the format is only a minimum: 1250 printed with %5.1f gives 1250.0,
            // six characters. The length is therefore measured on the text actually printed.
            EXPECT_EQ(strlen(text), 5u) << text;
        }
        // The next model reads the list from the start again, so this one is closed first.
        CloseDriverList();
    }
}

} // namespace
