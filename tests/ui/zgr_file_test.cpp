// ZGR files (encoded and raw), read and written back through the graphics calls.
#include "ui/zgr_file.h"

#include <gtest/gtest.h>

#include "common/headless_graphics.h"
#include "common/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/pointer.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

using Bytes = std::vector<uint8_t>;

using test_dir::TempDir;

void WriteFile(const std::string& name, const Bytes& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Bytes ReadFile(const std::string& name) {
    Bytes bytes;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// A 128-byte header for a picture of width x height, then the encoded data.
Bytes Zgr(int width, int height, int planes, int line_bytes, const Bytes& data) {
    Bytes b(128 + data.size(), 0);
    std::copy(data.begin(), data.end(), b.begin() + 128);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 1;
    b[8] = static_cast<uint8_t>(width - 1);
    b[9] = static_cast<uint8_t>((width - 1) >> 8);
    b[10] = static_cast<uint8_t>(height - 1);
    b[11] = static_cast<uint8_t>((height - 1) >> 8);
    b[65] = static_cast<uint8_t>(planes);
    b[66] = static_cast<uint8_t>(line_bytes);
    return b;
}

constexpr uint8_t FILL = 0xEE; // what the buffer held before the read

struct ZgrTest : ::testing::Test {
    TempDir dir;
    Bytes image = Bytes(4 + 4 * 2 * 4 + 8, FILL);

    int Read(int width, int height, const Bytes& file) {
        WriteFile(dir.File("p.zgr"), file);
        return ReadZgrImage(static_cast<int16_t>(width), static_cast<int16_t>(height), image.data(),
                            dir.File("p.zgr").c_str());
    }
    // Byte `column` of the plane row of colour bit `bit` in pixel row `row`, for a picture
    // with `row_bytes` bytes per plane row.
    uint8_t At(int row_bytes, int row, int bit, int column) const {
        return image[4 + (row * 4 + (3 - bit)) * row_bytes + column];
    }
};

TEST_F(ZgrTest, PlaneLinesGoToTheirSlotsAndPaddingIsDropped) {
    // 16 x 2 pixels, lines padded to 4 bytes: each line holds 2 pixel bytes and 2 pad bytes.
    Bytes data;
    for (int row = 0; row < 2; row++) {
        for (int bit = 0; bit < 4; bit++) {
            uint8_t v = static_cast<uint8_t>(0x10 * (row + 1) + 2 * bit);
            data.insert(data.end(), {v, static_cast<uint8_t>(v + 1), 0x3F, 0x3E});
        }
    }
    ASSERT_EQ(Read(16, 2, Zgr(16, 2, 4, 4, data)), 0);
    EXPECT_EQ(image[0], 15);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], 1);
    EXPECT_EQ(image[3], 0);
    for (int row = 0; row < 2; row++) {
        for (int bit = 0; bit < 4; bit++) {
            EXPECT_EQ(At(2, row, bit, 0), 0x10 * (row + 1) + 2 * bit) << row << bit;
            EXPECT_EQ(At(2, row, bit, 1), 0x10 * (row + 1) + 2 * bit + 1) << row << bit;
        }
    }
    EXPECT_EQ(image[4 + 16], FILL); // nothing past the picture
}

TEST_F(ZgrTest, RunsCrossLinesAndZeroCountsStoreNothing) {
    // 16 x 1, 2 bytes a line. A run of 3 fills line 0 and the first byte of line 1; a count of
    // zero eats its value byte; a run of 4 covers lines 2 and 3 exactly.
    Bytes data = {0xC3, 0x81, 0xC0, 0x55, 0x22, 0xC4, 0xFF};
    ASSERT_EQ(Read(16, 1, Zgr(16, 1, 4, 2, data)), 0);
    EXPECT_EQ(At(2, 0, 0, 0), 0x81);
    EXPECT_EQ(At(2, 0, 0, 1), 0x81);
    EXPECT_EQ(At(2, 0, 1, 0), 0x81);
    EXPECT_EQ(At(2, 0, 1, 1), 0x22);
    for (int bit = 2; bit < 4; bit++) {
        EXPECT_EQ(At(2, 0, bit, 0), 0xFF);
        EXPECT_EQ(At(2, 0, bit, 1), 0xFF);
    }
}

TEST_F(ZgrTest, DataBeyondTheLastRowAndCutShortData) {
    // Bytes after the picture are dropped; the buffer past it is untouched.
    const Bytes data = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0x99, 0x99};
    ASSERT_EQ(Read(8, 2, Zgr(8, 2, 4, 1, data)), 0);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(image[4 + i], 0x11);
    EXPECT_EQ(image[12], FILL);

    // Data that ends before the last row (here with a count byte as the file's last byte) is a
    // failed read: the rest of the picture was never written and must not be drawn.
    std::fill(image.begin(), image.end(), FILL);
    EXPECT_EQ(Read(8, 2, Zgr(8, 2, 4, 1, {0x01, 0x02, 0xC5})), -1);
    // The last row's pixel bytes are all there and only its padding is missing: complete.
    Bytes padded(7 * 2, 0x22);
    padded.push_back(0x33);
    EXPECT_EQ(Read(8, 2, Zgr(8, 2, 4, 2, padded)), 0);
    EXPECT_EQ(At(1, 1, 3, 0), 0x33);
    padded.pop_back();
    EXPECT_EQ(Read(8, 2, Zgr(8, 2, 4, 2, padded)), -1); // one pixel byte short
}

TEST_F(ZgrTest, BadFiles) {
    struct Case {
        const char* what;
        Bytes file;
        int result;
    } cases[] = {
        {"width differs", Zgr(24, 2, 4, 2, Bytes(64, 0)), -3},
        {"height differs", Zgr(16, 3, 4, 2, Bytes(64, 0)), -3},
        {"three planes", Zgr(16, 2, 3, 2, Bytes(64, 0)), -3},
        {"zero line length", Zgr(16, 2, 4, 0, Bytes(64, 0)), -3},
        {"line shorter than the row", Zgr(16, 2, 4, 1, Bytes(64, 0)), -3},
        {"header cut short", Bytes(100, 0), -1},
        {"empty file", Bytes(), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(16, 2, c.file), c.result) << c.what;
    EXPECT_EQ(ReadZgrImage(16, 2, image.data(), dir.File("missing.zgr").c_str()), -1);
    EXPECT_EQ(ReadZgrImage(16, 2, image.data(), dir.path.c_str()), -1); // a directory
}

TEST_F(ZgrTest, IconFiles) {
    Bytes icon(ICON_IMAGE_SIZE, 0x5A);
    icon[0] = 48;
    icon[1] = 0;
    icon[2] = 36;
    icon[3] = 0;
    Bytes buffer(ICON_IMAGE_SIZE, 0);
    WriteFile(dir.File("warn.zgr"), icon);
    ASSERT_EQ(ReadZgrIcon(buffer.data(), dir.File("warn.zgr").c_str()), 0);
    EXPECT_EQ(buffer, icon);

    WriteFile(dir.File("short.zgr"), Bytes(icon.begin(), icon.end() - 1));
    EXPECT_EQ(ReadZgrIcon(buffer.data(), dir.File("short.zgr").c_str()), -1);
    icon[2] = 37;
    WriteFile(dir.File("bad.zgr"), icon);
    EXPECT_EQ(ReadZgrIcon(buffer.data(), dir.File("bad.zgr").c_str()), -3);
    EXPECT_EQ(ReadZgrIcon(buffer.data(), dir.File("none.zgr").c_str()), -1);
}

struct ZgrDrawTest : ::testing::Test {
    void SetUp() override { probe::OpenHeadlessGraphics(); }
    void TearDown() override { closegraph(); }
};

TEST_F(ZgrDrawTest, WrittenPicturesReadBackExactly) {
    TempDir dir;
    // Every colour in stripes and single pixels, so runs of all lengths and values >= 0xC0
    // appear in every plane.
    std::srand(7);
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 400; x++)
            putpixel(x, y, (x / 3 + y) % 5 == 0 ? std::rand() % 16 : (x / 37 + y / 9) % 16);
    for (auto [w, h] : {std::pair{56, 24}, {208, 50}, {400, 50}, {8, 1}}) {
        Bytes shot(imagesize(0, 0, w - 1, h - 1));
        getimage(0, 0, w - 1, h - 1, shot.data());
        std::string name = dir.File("round.zgr");
        ASSERT_EQ(WriteZgrImage(shot.data(), name.c_str()), 0);
        Bytes file = ReadFile(name);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(file[65], 4);
        EXPECT_EQ(file[66] % 2, 0);
        Bytes back(shot.size(), 0);
        ASSERT_EQ(ReadZgrImage(static_cast<int16_t>(w), static_cast<int16_t>(h), back.data(),
                               name.c_str()),
                  0);
        EXPECT_TRUE(std::equal(shot.begin(), shot.end() - 2, back.begin())) << w << "x" << h;
    }
}

} // namespace
