// PNG screenshots of the framebuffer, read back through libpng: every colour, and a file
// replaced whole without following a link planted beside it.
#include "platform/png.h"

#include <gtest/gtest.h>

#include "common/png_probe.h"
#include "common/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/framebuffer.h"

namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
  protected:
    test_dir::TempDir dir{"orvante_png"};
};

TEST_F(PngTest, PngHoldsEveryColour) {
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++)
            framebuffer.pixel[y][x] = uint8_t((x / 3 + y) & 15);
    fs::path p = dir / "all.png";
    ASSERT_EQ(WritePng(p.c_str()), 0);
    png_probe::Picture picture;
    ASSERT_TRUE(png_probe::Read(p.string(), &picture));
    ASSERT_EQ(picture.colour.size(), size_t(FB_WIDTH * FB_HEIGHT));
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++)
            ASSERT_EQ(picture.At(x, y), (x / 3 + y) & 15) << x << "," << y;
    EXPECT_NE(WritePng((dir / "no" / "such" / "dir.png").c_str()), 0);
}

TEST_F(PngTest, AScreenshotReplacesItsFileAndFollowsNoLinkPlantedBesideIt) {
    // Links planted at the names a screenshot's temporary file could have: none is written
    // through, and the screenshot replaces the old one whole.
    const fs::path target = dir / "precious";
    std::ofstream(target) << "keep";
    const fs::path shot = dir / "shot.png";
    std::ofstream(shot) << "old";
    for (const char* suffix : {".part", ".tmp", ".new"})
        fs::create_symlink(target, dir / (std::string("shot.png") + suffix));
    ASSERT_EQ(WritePng(shot.c_str()), 0);
    png_probe::Picture picture;
    EXPECT_TRUE(png_probe::Read(shot.string(), &picture));
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir))
        entries += e.path().filename().string().rfind("shot.png", 0) == 0;
    EXPECT_EQ(entries, 4); // the screenshot and the three links, nothing of its own left
}

} // namespace
