// The note that names a saved document: shown beside the buttons for a few seconds, gone
// before the next document reads the screen, and what it covered put back as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/png_probe.h"
#include "common/program_run.h"
#include "common/temp_dir.h"

namespace {

using png_probe::Picture;

// The band of the note, and where its text begins.
constexpr int kLeft = 56, kTop = 418, kRight = 404, kBottom = 433;

struct SaveNoteTest : program_run::ProgramTest {};

TEST_F(SaveNoteTest, TheNoteNamesTheFileThenGoesAndNoImageHoldsIt) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "convert is not installed (Debian package imagemagick)";
    // Stopped, so that only the note changes the screen. PCX full screen, saved twice in a
    // row: the second image is taken while the first one's note is up. After the note's
    // seconds, the other cursor made active and back again lets passes of the main loop run
    // before the last screenshot, whatever the machine's speed.
    const std::string script = "wait 40\nkey F1\nwait 10\nscreenshot before.png\n"
                               "key F8\nkey Down\nkey Enter\nkey 5\nkey Enter\n"
                               "screenshot first.png\n"
                               "key F8\nkey Enter\nscreenshot second.png\n"
                               "wait 80\nkey Up\nkey Up\nscreenshot gone.png\n"
                               "key Esc\nkey Y\n";
    ASSERT_EQ(Run("--sim-unpaced", script), 0) << Output();
    const Picture before = Shot("before.png");
    struct Shown {
        const char* shot;
        const char* note; // "" for none
    } shots[] = {
        {"first.png", "Saved DOC/FFT_0000.PCX"},
        {"second.png", "Saved DOC/FFT_0001.PCX"},
        {"gone.png", ""},
    };
    for (const Shown& s : shots) {
        SCOPED_TRACE(s.shot);
        const Picture p = Shot(s.shot);
        // Nothing outside the band changes.
        EXPECT_EQ(png_probe::Differences(before, p, 0, 0, 639, 479),
                  png_probe::Differences(before, p, kLeft, kTop, kRight, kBottom));
        if (s.note[0]) {
            EXPECT_TRUE(png_probe::FindText(p, s.note, 0, kLeft, kTop, kLeft + 8, kBottom))
                << s.note;
        } else {
            EXPECT_EQ(png_probe::Differences(before, p, 0, 0, 639, 479), 0);
        }
    }
    // The second image is the first one, taken before any note: the same pixels, as another
    // program reads them.
    const std::string images[2] = {"FFT_0000.PCX", "FFT_0001.PCX"};
    std::string read[2];
    for (int i = 0; i < 2; i++) {
        const std::string txt = (dir / (images[i] + ".txt")).string();
        const std::string cmd =
            "convert '" + (dir / "DOC" / images[i]).string() + "' '" + txt + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        read[i] = test_dir::ReadText(txt);
        EXPECT_GT(read[i].size(), 640u * 480u) << images[i];
    }
    EXPECT_TRUE(read[0] == read[1]) << "the second image differs from the first";
    // The console names them too.
    EXPECT_NE(Output().find("Saved DOC/FFT_0000.PCX\n"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Saved DOC/FFT_0001.PCX\n"), std::string::npos) << Output();
}

} // namespace
