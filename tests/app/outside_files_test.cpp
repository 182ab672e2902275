// Files from outside that are no regular files, or far too large: every reader gives its own
// error at once instead of blocking on a FIFO or reading /dev/zero for ever.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/settings_file.h"
#include "common/temp_dir.h"
#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "link/drivers.h"
#include "platform/files.h"
#include "ui/frames.h"
#include "ui/zgr_file.h"

namespace {

namespace fs = std::filesystem;

struct OutsideFilesTest : ::testing::Test {
    test_dir::TempDir dir{"orvante_outside", test_dir::Cwd::ENTER};
    // Puts file access back to the disk even when an ASSERT ends a test while a source is still
    // set.
    void TearDown() override { HostSetInputSource(nullptr); }
};

// The kinds of hostile file, each made under the name.
struct Kind {
    const char* what;
    // A plain function pointer, so the makers capture nothing and the second test can borrow them.
    void (*make)(const char* name);
};
// The second test takes entries 0, 1 and 2 by number, so new kinds belong at the end.
const Kind kKinds[] = {
    {"a FIFO nobody writes", [](const char* name) { ASSERT_EQ(mkfifo(name, 0644), 0); }},
    {"a link to /dev/zero", [](const char* name) { fs::create_symlink("/dev/zero", name); }},
    {"a directory", [](const char* name) { fs::create_directory(name); }},
    {"a file of 2 MiB",
     [](const char* name) {
         // The unnamed stream is closed at the end of this statement, so the byte is on disk
         // before the file is stretched to 2 << 20 = 2097152 bytes.
         std::ofstream(name) << "x";
         fs::resize_file(name, 2u << 20);
     }},
};

// Each reader with the name it reads and the result that means "cannot be read".
struct Reader {
    // The name under which the hostile file is made; it has to match the one the reader opens.
    const char* file;
    std::function<bool()> fails; // runs the reader, true when it gave its error
};

std::vector<Reader> Readers() {
    static std::vector<uint8_t> image(56 / 8 * 4 * 24 + 6), icon(ICON_IMAGE_SIZE);
    return {
        {"ORVANTE.CFG",
         [] {
             testing::internal::CaptureStdout();
             SetDefaultSettings(COM3_BASE);
             LoadSettings();
             std::string out = testing::internal::GetCapturedStdout();
             return out.find("WARNING!") == 0 && settings.com_port_base == COM1_BASE;
         }},
        {"DRIVERS.LST", [] { return ReadDriverList() == 4; }},
        {"X.DRV",
         [] {
             testing::internal::CaptureStdout();
             int status = LoadDriverFile("X.DRV");
             testing::internal::GetCapturedStdout();
             return status == 0x40;
         }},
        {"X.NRM",
         [] {
             // With its buffers held, so the 1 is the file's and not the missing buffers'.
             static Spectrum spectrum{};
             if (SpectrumInit(&spectrum) != 0) return false;
             std::snprintf(scope_driver.norm_file, sizeof scope_driver.norm_file, "X.NRM");
             return ApplyNormalisation(&spectrum, scope_driver.norm_file,
                                       SpanTopMhz(SelectedSpan())) == 1;
         }},
        {"stop.zgr", [] { return ReadZgrImage(56, 24, image.data(), "stop.zgr") == -1; }},
        {"warn.zgr", [] { return ReadZgrIcon(icon.data(), "warn.zgr") == -1; }},
    };
}

TEST_F(OutsideFilesTest, EveryReaderRefusesWhatIsNoRegularFileOfASaneSize) {
    for (const Kind& kind : kKinds) {
        // Each of the four kinds meets each of the six readers, 24 cases in all. A reader that
        // blocks would show as a test that never ends.
        for (const Reader& reader : Readers()) {
            kind.make(reader.file);
            EXPECT_TRUE(reader.fails()) << reader.file << " as " << kind.what;
            // Removes the link and not its target, and frees the name: mkfifo and create_symlink
            // both fail on a name that exists.
            fs::remove(reader.file);
        }
    }
}

TEST_F(OutsideFilesTest, TheOpenTellsWhyAndCopiesWhatItRead) {
    struct Case {
        const char* what;
        void (*make)(const char* name);
        int status;
    } cases[] = {
        {"missing", [](const char*) {}, HOST_INPUT_MISSING},
        {"FIFO", kKinds[0].make, HOST_INPUT_NOT_REGULAR},
        {"/dev/zero", kKinds[1].make, HOST_INPUT_NOT_REGULAR},
        {"directory", kKinds[2].make, HOST_INPUT_NOT_REGULAR},
        {"over the limit", [](const char* name) { std::ofstream(name) << "0123456789"; },
         HOST_INPUT_TOO_LARGE},
    };
    for (const Case& c : cases) {
        c.make("f");
        // A preset that is none of the expected results, so a status that was never written is
        // noticed.
        int status = 99;
        // The limit is 9 bytes, so the ten digits of the last case are one too many.
        EXPECT_EQ(HostOpenInputFile("f", 9, &status), nullptr) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        fs::remove("f");
    }
    // A file at the limit opens, and the reader keeps its copy whatever happens to the file.
    std::ofstream("f") << "012345678\n";
    int status = 99;
    // Nine digits and the newline are exactly the 10 bytes allowed, so the limit itself is still
    // accepted.
    std::FILE* f = HostOpenInputFile("f", 10, &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, HOST_INPUT_OK);
    // Truncates and rewrites the file while f is open; the old text read below therefore cannot
    // come from the disk.
    std::ofstream("f") << "changed";
    char line[32];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "012345678\n");
    EXPECT_EQ(std::fgetc(f), EOF);
    // Going back also clears the end-of-file state, so the copy can be read again from its first
    // byte.
    std::rewind(f);
    EXPECT_EQ(std::fgetc(f), '0');
    EXPECT_EQ(std::fclose(f), 0);
}

// Answers for a single name and returns false for others, leaving data and size untouched.
bool ServeOne(const char* path, const uint8_t** data, size_t* size) {
    // Static, so the bytes outlive the call that hands out their address. The array has 7 bytes
    // with its terminator; the size of 6 leaves that out.
    static const uint8_t bytes[] = "served";
    if (std::string(path) != "served.txt") return false;
    *data = bytes;
    *size = 6;
    return true;
}

TEST_F(OutsideFilesTest, AnInputSourceStandsInForTheFiles) {
    std::ofstream("real.txt") << "real";
    HostSetInputSource(ServeOne);
    // The file does exist on disk, so the null shows that a refusal by the source is final and the
    // disk is not tried.
    EXPECT_EQ(HostOpenInputFile("real.txt"), nullptr);
    std::FILE* f = HostOpenInputFile("served.txt");
    ASSERT_NE(f, nullptr);
    // Zeroed, because the six bytes read bring no terminator and the text is compared as a string.
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 6u);
    EXPECT_STREQ(text, "served");
    std::fclose(f);
    HostSetInputSource(nullptr);
    // With the source gone the same name opens from disk again. EXPECT carries on after a failure,
    // so the close below checks f first.
    EXPECT_NE(f = HostOpenInputFile("real.txt"), nullptr);
    if (f) std::fclose(f);
}

} // namespace
