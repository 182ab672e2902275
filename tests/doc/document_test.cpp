// The documentation command: numbering, the menu and its type list, saving, and the error box.
#include "doc/document.h"

#include "doc_fixture.h"

#include "ui/option_list.h"
#include "ui/screen_note.h"
#include <cctype>
#include <unistd.h>

using namespace doc_test;
using namespace toolkit_test;

namespace {

// Lists are centred on (320, 253): the box is (192, 125)-(448, 381).
constexpr int X = 192, Y = 125;

class DocumentTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        ResetDocumentMenu();
    }

    std::string Next() {
        char name[DOC_NAME_SIZE];
        EXPECT_EQ(NextDocumentName(name), DOC_NAME_OK);
        return name;
    }

    // The menu row j shows the text.
    static bool RowShows(int j, const char* text) {
        const int cy = Y + 55 + 20 * j;
        return TextAt(text, BLACK, X + 23, X + 25, cy - 5, cy - 3);
    }
    static Step Shows(int j, std::string text) {
        return Call([j, text] { EXPECT_TRUE(RowShows(j, text.c_str())) << text; });
    }
    // The error box (centre (307, 240)) shows its two lines.
    static Step ErrorBox(std::string line1, std::string line2 = "Press Esc to continue.") {
        return Call([line1, line2] {
            EXPECT_TRUE(CentredTextAt(line1.c_str(), BLACK, 307, 253)) << line1;
            EXPECT_TRUE(CentredTextAt(line2.c_str(), BLACK, 307, 266)) << line2;
        });
    }

    void Command(std::vector<Step> steps) {
        RunScript(std::move(steps), [this] { DocumentCommand(spectrum); });
    }
};

TEST_F(DocumentTest, NumbersFillGapsFirstAndEachExtensionCountsOnItsOwn) {
    WriteFile("DOC/FFT_0000.PLT", "");
    WriteFile("DOC/FFT_0002.PLT", "");
    WriteFile("DOC/FFT_0000.CSV", "");
    fs::create_directory("DOC/FFT_0001.CSV");          // a directory takes a number too
    fs::create_symlink("nowhere", "DOC/FFT_0002.CSV"); // and so does a dangling link
    struct Case {
        uint8_t type;
        const char* next;
    } cases[] = {
        {DOC_HPGL_LANDSCAPE, "FFT_0001.PLT"}, {DOC_HPGL_PORTRAIT, "FFT_0001.PLT"},
        {DOC_PCX_TRACE, "FFT_0000.PCX"},      {DOC_PCX_HEAD_TRACE, "FFT_0000.PCX"},
        {DOC_PCX_FULL, "FFT_0000.PCX"},       {DOC_CSV_DATA, "FFT_0003.CSV"},
        {DOC_PNG_SCREEN, "FFT_0000.PNG"},
    };
    for (const Case& c : cases) {
        settings.document_type = c.type;
        EXPECT_EQ(Next(), c.next) << document_type_names[c.type];
    }
    fs::remove("DOC/FFT_0000.PLT");
    settings.document_type = DOC_HPGL_PORTRAIT;
    EXPECT_EQ(Next(), "FFT_0000.PLT");

    // Names that only look like a document's take no number.
    for (const char* other : {"FFT_0000.PLT.bak", "fft_0000.plt", "FFT_0000.plt", "FFT_000.PLT",
                              "FFT_00000.PLT", "FFT_0000PLT", "FFT_0x00.PLT", "FFT_"})
        WriteFile(std::string("DOC/") + other, "");
    EXPECT_EQ(Next(), "FFT_0000.PLT");
    fs::remove_all("DOC");
    EXPECT_EQ(Next(), "FFT_0000.PLT") << "no DOC yet";
}

TEST_F(DocumentTest, WhatKilledSavesLeftInDocIsRemovedAndNothingElse) {
    // Without unnamed files a save writes FFT_nnnn.EXT plus a dot and six letters or digits
    // first: those of every document extension go, and only those.
    const char* left[] = {"FFT_0003.PLT.a1B2c3", "FFT_0000.PCX.zzzzzz", "FFT_9999.CSV.000000",
                          "FFT_0012.PNG.Q9w8e7"};
    const char* kept[] = {"FFT_0003.PLT",        "FFT_0003.PLT.a1B2c",  "FFT_0003.PLT.a1B2c3d",
                          "FFT_0003.PLT.a1B-c3", "FFT_003.PLT.a1B2c3",  "FFT_0003.plt.a1B2c3",
                          "FFT_0003.TXT.a1B2c3", "MINE_0003.PLT.a1B2c", "ORVANTE.CFG.a1B2c3",
                          "FFT_0003.PLT.bak"};
    for (const char* name : left)
        WriteFile(std::string("DOC/") + name, "part of a document");
    for (const char* name : kept)
        WriteFile(std::string("DOC/") + name, "someone's file");
    fs::create_directory("DOC/FFT_0001.PCX.abcdef");               // no file
    fs::create_symlink("../elsewhere", "DOC/FFT_0002.PCX.abcdef"); // a link is left alone
    EXPECT_EQ(RemoveStaleDocumentTemporaries(), 4);
    for (const char* name : left)
        EXPECT_FALSE(fs::exists(std::string("DOC/") + name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(std::string("DOC/") + name)) << name;
    EXPECT_TRUE(fs::is_directory("DOC/FFT_0001.PCX.abcdef"));
    EXPECT_TRUE(fs::is_symlink("DOC/FFT_0002.PCX.abcdef"));
    fs::remove_all("DOC");
    EXPECT_EQ(RemoveStaleDocumentTemporaries(), 0) << "no DOC";
}

TEST_F(DocumentTest, ADocThatCannotBeListedIsSearchedNameByName) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    WriteFile("DOC/FFT_0000.PLT", "");
    fs::permissions("DOC", fs::perms::owner_write | fs::perms::owner_exec); // no listing
    settings.document_type = DOC_HPGL_LANDSCAPE;
    std::string next = Next();
    fs::permissions("DOC", fs::perms::owner_all);
    EXPECT_EQ(next, "FFT_0001.PLT");
}

TEST_F(DocumentTest, WhenEveryNumberIsTakenNothingIsOverwrittenAndTheBoxSaysSo) {
    settings.document_type = DOC_PCX_FULL;
    for (int n = 0; n < DOC_NUMBERS; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "DOC/FFT_%04d.PCX", n);
        WriteFile(name, "kept");
    }
    char name[DOC_NAME_SIZE];
    EXPECT_EQ(NextDocumentName(name), DOC_NAME_NONE_FREE);
    EXPECT_STREQ(name, "FFT_????.PCX");
    settings.document_type = DOC_HPGL_LANDSCAPE; // plots are still free
    EXPECT_EQ(Next(), "FFT_0000.PLT");

    settings.document_type = DOC_PCX_FULL;
    Command({Shows(0, "SAVE:FFT_????.PCX"), Key(KEY_ENTER),
             ErrorBox("ERROR: DOC/FFT_0000.PCX to FFT_9999.PCX all exist."), Key(KEY_ESC)});
    EXPECT_EQ(ReadFile("DOC/FFT_9999.PCX"), "kept");
    EXPECT_EQ(ReadFile("DOC/FFT_0000.PCX"), "kept");
}

TEST_F(DocumentTest, TypeChangeShowsAtOnceInTheSaveTextAndSaveIsSelectedAgain) {
    settings.document_type = DOC_HPGL_PORTRAIT;
    WriteFile("DOC/FFT_0000.PLT", "");
    Command({
        Shows(0, "SAVE:FFT_0001.PLT"),
        Shows(1, "TYPE:HPGL portrait"),
        Key(KEY_DOWN),
        Key(KEY_ENTER), // TYPE: the type list opens on the current type
        Shows(4, "PCX full screen"),
        Shows(5, "CSV spectrum"),
        Shows(6, "PNG full screen"),
        Char('5'), // PCX full screen
        Shows(0, "SAVE:FFT_0000.PCX"),
        Shows(1, "TYPE:PCX full screen"),
        Call([] { EXPECT_EQ(DocumentMenuChoice(), 0); }),
        Key(KEY_DOWN),
        Key(KEY_ENTER),
        Char('6'),
        Shows(0, "SAVE:FFT_0000.CSV"),
        Shows(1, "TYPE:CSV spectrum"),
        Key(KEY_DOWN),
        Key(KEY_ENTER),
        Char('7'),
        Shows(0, "SAVE:FFT_0000.PNG"),
        Shows(1, "TYPE:PNG full screen"),
        Key(KEY_DOWN),
        Key(KEY_ENTER),
        Key(KEY_DOWN),
        Key(KEY_ESC), // Esc in the type list
        Shows(1, "TYPE:PNG full screen"),
        Key(KEY_ESC),
    });
    EXPECT_EQ(settings.document_type, DOC_PNG_SCREEN);
    EXPECT_EQ(DocumentMenuChoice(), 0);
}

TEST_F(DocumentTest, SaveWritesTheDocumentClosesTheMenuAndTheNextOffersTheNextNumber) {
    struct Case {
        uint8_t type;
        const char* first;
        const char* second;
    } cases[] = {
        {DOC_HPGL_LANDSCAPE, "FFT_0000.PLT", "FFT_0001.PLT"},
        {DOC_PCX_TRACE, "FFT_0000.PCX", "FFT_0001.PCX"},
        {DOC_CSV_DATA, "FFT_0000.CSV", "FFT_0001.CSV"},
        {DOC_PNG_SCREEN, "FFT_0000.PNG", "FFT_0001.PNG"},
    };
    DrawAnalyser();
    for (const Case& c : cases) {
        settings.document_type = c.type;
        const Screen before = Snapshot();
        testing::internal::CaptureStdout();
        Command({Shows(0, std::string("SAVE:") + c.first), Key(KEY_ENTER)});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Saved DOC/") + c.first + "\n");
        // The menu is gone and the screen restored, but for the note naming the file.
        const std::string note = std::string("Saved DOC/") + c.first;
        EXPECT_TRUE(ScreenNoteShown());
        EXPECT_TRUE(
            TextAt(note.c_str(), BLACK, NOTE_LEFT + 4, NOTE_LEFT + 4, NOTE_TOP + 4, NOTE_TOP + 4))
            << note;
        EXPECT_EQ(ChangedOutside(before, NOTE_LEFT, NOTE_TOP, NOTE_RIGHT, NOTE_BOTTOM), 0);
        EXPECT_GT(ChangedPixels(before), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::path("DOC") / c.first)) << c.first;
        EXPECT_GT(fs::file_size(fs::path("DOC") / c.first), 100u) << c.first;
        // The next menu takes the note away before it saves the screen under itself, so that
        // its close does not bring the note back.
        Command({Shows(0, std::string("SAVE:") + c.second), Key(KEY_ESC)});
        EXPECT_FALSE(ScreenNoteShown());
        EXPECT_EQ(ChangedPixels(before), 0) << c.first;
    }
}

TEST_F(DocumentTest, MissingDocDirectoryIsCreated) {
    fs::remove_all("DOC");
    settings.document_type = DOC_HPGL_LANDSCAPE;
    Command({Shows(0, "SAVE:FFT_0000.PLT"), Key(KEY_ENTER)});
    EXPECT_TRUE(fs::is_regular_file("DOC/FFT_0000.PLT"));
}

TEST_F(DocumentTest, EveryFailureEndsInTheErrorBoxWithTheFileName) {
    struct Case {
        const char* what;
        uint8_t type;
        std::function<void()> arrange;
        bool file_left;  // a failed plot keeps what it wrote; other documents are deleted
        const char* why; // what the console says after the file's name
    } cases[] = {
        {"no header.hgl", DOC_HPGL_PORTRAIT, [] { fs::remove("header.hgl"); }, false,
         "header.hgl is missing in the working directory"},
        {"plot write fails", DOC_HPGL_LANDSCAPE, [] { FailWritesAfter(500); }, true,
         "No space left on device"},
        {"image write fails", DOC_PCX_HEAD_TRACE, [] { FailWritesAfter(3000); }, false,
         "No space left on device"},
        {"data write fails", DOC_CSV_DATA, [] { FailWritesAfter(700); }, false,
         "No space left on device"},
        {"png write fails", DOC_PNG_SCREEN, [] { FailWritesAfter(100); }, false,
         "No space left on device"},
        {"DOC not a directory", DOC_PCX_FULL,
         [] {
             fs::remove_all("DOC");
             WriteFile("DOC", "a file");
         },
         false, "DOC is not a directory"},
    };
    DrawAnalyser();
    for (const Case& c : cases) {
        fs::remove_all("DOC");
        fs::create_directory("DOC");
        fs::remove("header.hgl");
        fs::copy_file(fs::path(ORVANTE_SOURCE_DIR) / "assets" / "header.hgl", "header.hgl");
        settings.document_type = c.type;
        c.arrange();
        const std::string name = std::string("FFT_0000.") + DocumentExtension(c.type);
        const Screen before = Snapshot();
        testing::internal::CaptureStdout();
        // The box gives the reason too, as a sentence.
        std::string why = c.why;
        why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        Command(
            {Key(KEY_ENTER),
             ErrorBox("ERROR writing image file: DOC/" + name, why + ". Press Esc to continue."),
             Key(KEY_ESC)});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Could not write DOC/" + name + ": " + c.why + "\n")
            << c.what;
        HostSetFileCalls(nullptr);
        EXPECT_EQ(ChangedPixels(before), 0) << c.what;
        EXPECT_EQ(fs::exists(fs::path("DOC") / name), c.file_left) << c.what;
        // Nothing else: no temporary file of the failed document is left behind.
        if (fs::is_directory("DOC")) {
            EXPECT_EQ(std::distance(fs::directory_iterator("DOC"), fs::directory_iterator()),
                      c.file_left ? 1 : 0)
                << c.what;
        }
    }
}

TEST_F(DocumentTest, ANumberTakenMeanwhileGivesTheNextFreeOneAndTheConsoleSaysWhich) {
    // Another analyser in the same directory saves FFT_0000 and FFT_0001 while this one's menu
    // offers FFT_0000: this document becomes FFT_0002, and theirs stay as they were.
    DrawAnalyser();
    for (uint8_t type : {DOC_HPGL_PORTRAIT, DOC_PCX_FULL, DOC_CSV_DATA, DOC_PNG_SCREEN}) {
        fs::remove_all("DOC");
        fs::create_directory("DOC");
        settings.document_type = type;
        const std::string ext = DocumentExtension(type);
        testing::internal::CaptureStdout();
        Command({Shows(0, "SAVE:FFT_0000." + ext), Call([ext] {
                     WriteFile("DOC/FFT_0000." + ext, "theirs");
                     WriteFile("DOC/FFT_0001." + ext, "theirs");
                 }),
                 Key(KEY_ENTER)});
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ReadFile("DOC/FFT_0000." + ext), "theirs") << ext;
        EXPECT_EQ(ReadFile("DOC/FFT_0001." + ext), "theirs") << ext;
        EXPECT_GT(fs::file_size("DOC/FFT_0002." + ext), 100u) << ext;
        EXPECT_NE(console.find("Saved DOC/FFT_0002." + ext + " (FFT_0000." + ext +
                               " was taken meanwhile)\n"),
                  std::string::npos)
            << console;
    }
}

} // namespace
