// The real program headless with a script: a screenshot read back through libpng, a script
// whose end leaves the program running, and a script that cannot be read.
#include <gtest/gtest.h>

#include "../common/png_probe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace {

namespace fs = std::filesystem;

struct HeadlessScriptTest : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        char tmpl[] = "/tmp/orvante_headless_XXXXXX";
        dir = mkdtemp(tmpl);
        for (const auto& e : fs::directory_iterator(ORVANTE_RUN_DIR))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
        fs::create_directory(dir / "DOC");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program with the script for at most `seconds`; the exit code (124 when it was
    // still running at the end) and its output.
    int Run(const std::string& script, int seconds, std::string* output) {
        std::ofstream(dir / "s.txt") << script;
        std::string command = "cd '" + dir.string() + "' && timeout " + std::to_string(seconds) +
                              " ./orvante --headless --sim --script s.txt >out.txt 2>&1 "
                              "</dev/null; echo $? >rc.txt";
        std::system(command.c_str());
        int rc = -1;
        std::ifstream(dir / "rc.txt") >> rc;
        std::stringstream out;
        out << std::ifstream(dir / "out.txt").rdbuf();
        *output = out.str();
        return rc;
    }
};

TEST_F(HeadlessScriptTest, ScreenshotIsTheScreenInTheSixteenColours) {
    std::string out;
    int rc = Run("wait 10\nscreenshot shot.png\nkey Esc\nkey y\n", 60, &out);
    EXPECT_EQ(rc, 0) << out;
    png_probe::Picture picture;
    ASSERT_TRUE(png_probe::Read((dir / "shot.png").string(), &picture)) << out;
    ASSERT_EQ(picture.width, 640) << out;
    ASSERT_EQ(picture.height, 480);
    for (int c : picture.colour)
        ASSERT_GE(c, 0) << "a colour outside the palette";
}

TEST_F(HeadlessScriptTest, TheScriptsEndIsNoExit) {
    std::string out;
    int rc = Run("screenshot first.png\n", 3, &out);
    EXPECT_EQ(rc, 124) << out; // still waiting for its user when the time was up
    EXPECT_TRUE(fs::exists(dir / "first.png")) << out;
}

TEST_F(HeadlessScriptTest, ABadScriptEndsTheRunAtOnce) {
    std::string out;
    int rc = Run("key Esc\nclick here\n", 60, &out);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("s.txt line 2"), std::string::npos) << out;
}

} // namespace
