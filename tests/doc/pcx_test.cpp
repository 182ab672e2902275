// The PCX image: run-length cases, the header per extent, the rows as ImageMagick and netpbm
// decode them, the progress mark, the pointer, and a failing write.
#include "doc/pcx.h"

#include <cstdlib>

#include "doc_fixture.h"
#include "platform/pointer.h"

using namespace doc_test;
using namespace toolkit_test;

namespace {

using Bytes = std::vector<uint8_t>;

// PcxEncodePlane is given no length, so the plane must hold exactly PCX_PLANE_BYTES bytes.
// EXPECT_EQ reports another size but does not stop the call.
Bytes Encode(const Bytes& plane) {
    EXPECT_EQ(plane.size(), static_cast<size_t>(PCX_PLANE_BYTES));
    // The worst case is a plane of lone bytes from 0xC0 up, each costing a count byte and a value
    // byte, hence twice the plane.
    uint8_t out[2 * PCX_PLANE_BYTES];
    size_t n = PcxEncodePlane(plane.data(), out);
    return Bytes(out, out + n);
}

Bytes Fill(uint8_t v, int n = PCX_PLANE_BYTES) {
    return Bytes(static_cast<size_t>(n), v);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A count byte is 0xC0 plus the run length, so the six low bits limit a run to 63. An 80-byte
// plane of one value becomes 0xFF (63) and 0xD1 (17), each followed by the value. A lone byte
// below 0xC0 stands for itself; from 0xC0 up it would read as a count, so it needs 0xC1 before it.
TEST(PcxEncode, RunsStopAt63AndAtThePlaneEndAndHighBytesAlwaysGetACount) {
    // No two neighbours are equal and both values lie below 0xC0, so the encoding must equal the
    // plane byte for byte.
    Bytes alternating;
    for (int i = 0; i < PCX_PLANE_BYTES; ++i)
        alternating.push_back(static_cast<uint8_t>(i & 1 ? 0x7F : 0x3C));
    struct Case {
        const char* what;
        Bytes plane;
        Bytes encoded;
    } cases[] = {
        {"one colour, plane all zero", Fill(0), {0xFF, 0x00, 0xD1, 0x00}},
        {"all 0xFF", Fill(0xFF), {0xFF, 0xFF, 0xD1, 0xFF}},
        {"lone 0xC5 between others",
         Cat({Fill(1, 40), {0xC5}, Fill(2, 39)}),
         {0xE8, 0x01, 0xC1, 0xC5, 0xE7, 0x02}},
        {"lone 0x7F and 0xBF stay alone",
         Cat({{0x7F}, Fill(0, 78), {0xBF}}),
         {0x7F, 0xFF, 0x00, 0xCF, 0x00, 0xBF}},
        {"lone 0xC0 at the end", Cat({Fill(0, 79), {0xC0}}), {0xFF, 0x00, 0xD0, 0x00, 0xC1, 0xC0}},
        {"run of exactly 63 then 17", Cat({Fill(5, 63), Fill(6, 17)}), {0xFF, 0x05, 0xD1, 0x06}},
        {"run of 64 splits 63 + 1",
         Cat({Fill(9, 64), Fill(8, 16)}),
         {0xFF, 0x09, 0x09, 0xD0, 0x08}},
        {"run of 2", Cat({{0xAA, 0xAA}, Fill(0, 78)}), {0xC2, 0xAA, 0xFF, 0x00, 0xCF, 0x00}},
        {"no runs", alternating, alternating},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.plane), c.encoded) << c.what;
}

// The bands name the screen rows an extent keeps, both ends included, and their lengths must add
// up to the row count: for IMAGE_TRACE 3 + 353 + 4 = 360.
TEST(PcxHeader, FieldsAndPaletteForEachExtent) {
    struct Case {
        uint8_t extent;
        int rows;
        const char* bands;
    } cases[] = {
        {IMAGE_TRACE, 360, "0-2 63-415 476-479"},
        {IMAGE_HEAD_TRACE, 420, "0-415 476-479"},
        {IMAGE_FULL, 480, "0-479"},
    };
    // The palette as the 8-bit table gives it.
    const int rgb[16][3] = {{0, 0, 0},     {0, 0, 171},    {0, 171, 0},    {0, 171, 171},
                            {171, 0, 0},   {171, 0, 171},  {171, 87, 0},   {171, 171, 171},
                            {87, 87, 87},  {87, 87, 255},  {87, 255, 87},  {87, 255, 255},
                            {255, 87, 87}, {255, 87, 255}, {255, 255, 87}, {255, 255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(ImageRows(c.extent), c.rows);
        // Three entries are enough for the extents tested: IMAGE_TRACE, the most broken up, gives
        // three bands.
        ImageBand bands[3];
        const int n = ImageBands(c.extent, bands);
        std::string got;
        for (int i = 0; i < n; ++i) {
            char band[24];
            std::snprintf(band, sizeof band, "%s%d-%d", i ? " " : "", bands[i].first,
                          bands[i].last);
            got += band;
        }
        EXPECT_EQ(got, c.bands);

        uint8_t h[PCX_HEADER_SIZE];
        PcxHeader(ImageRows(c.extent), h);
        // Header words are stored low byte first, whatever the byte order of the host.
        auto word = [&](int at) { return h[at] | (h[at + 1] << 8); };
        EXPECT_EQ(h[0], 10);
        EXPECT_EQ(h[1], 5);
        EXPECT_EQ(h[2], 1);
        EXPECT_EQ(h[3], 1);
        EXPECT_EQ(word(4), 0);
        EXPECT_EQ(word(6), 0);
        EXPECT_EQ(word(8), 639);
        // The window limits are inclusive, so 360 rows give 359 here, just as 640 columns give 639
        // above.
        EXPECT_EQ(word(10), c.rows - 1);
        EXPECT_EQ(word(12), 640);
        EXPECT_EQ(word(14), 480);
        EXPECT_EQ(h[64], 0);
        EXPECT_EQ(h[65], 4);
        EXPECT_EQ(word(66), 80);
        EXPECT_EQ(word(68), 1);
        EXPECT_EQ(word(70), 640);
        EXPECT_EQ(word(72), 480);
        // The second palette takes 48 bytes from offset 74, so the unused tail begins at 122.
        for (int k = 122; k < 128; ++k)
            EXPECT_EQ(h[k], 0) << k;
        for (int col = 0; col < 16; ++col)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(h[16 + 3 * col + k], rgb[col][k]) << col;
                // The copy at offset 74 holds six-bit values that expand to the eight-bit palette
                // as 4 * six + 3: 42 gives 171, 21 gives 87 and 63 gives 255. Zero is taken apart
                // because the formula would turn black into 3.
                const int six = h[74 + 3 * col + k];
                EXPECT_EQ(six ? 4 * six + 3 : 0, rgb[col][k]) << col;
            }
    }
}

// What the writer saw at each write: the pointer's visibility and whether the row just read
// stood inverted on the screen.
struct WriteWatch {
    // The screen before the image is written, the base for judging inversion inside the hook and
    // restoration afterwards.
    Screen original;
    std::vector<int> rows; // the rows of the extent, in order
    size_t writes = 0;
    int pointer_seen = 0;
    int rows_not_inverted = 0;
};
// The write hook is a plain function with no context argument, so it finds its record here. This
// must be set before the hook is installed and stay set until the hook is removed.
WriteWatch* watch = nullptr;

// Checks the screen at the moment of each write, then passes the data to the real write and
// returns its result, so the image is still produced normally.
long WatchingWrite(int fd, const void* data, size_t n) {
    if (PointerVisible()) ++watch->pointer_seen;
    // Write 0 is the header, so write n carries row n - 1 of the list. The upper bound keeps
    // surplus writes from indexing past the rows; the test catches them by the final count.
    if (watch->writes >= 1 && watch->writes <= watch->rows.size()) {
        const int y = watch->rows[watch->writes - 1];
        for (int x = 0; x < FB_WIDTH; ++x)
            if (framebuffer.pixel[y][x] != (watch->original[y * FB_WIDTH + x] ^ 15)) {
                // The break makes this a count of rows, not of pixels.
                ++watch->rows_not_inverted;
                break;
            }
    }
    ++watch->writes;
    return static_cast<long>(::write(fd, data, n));
}

class PcxTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        DrawAnalyser();
        // Every colour somewhere, in the trace band and in the bands an extent leaves out.
        for (int c = 0; c < 16; ++c) {
            setfillstyle(SOLID_FILL, c);
            bar(580 + 3 * c, 70, 582 + 3 * c, 120);
            // These columns end one row higher for each colour, so the bottom rows differ from one
            // another and a shifted or repeated row shows up in the comparison.
            bar(10 * c, 0, 10 * c + 9, 479 - c);
            bar(600, 416 + 4 * c, 639, 419 + 4 * c);
        }
    }

    // Maps an image row to its screen row by position: for IMAGE_TRACE, entries 0 to 2 are rows 0
    // to 2 and entry 3 is row 63.
    static std::vector<int> Rows(uint8_t extent) {
        ImageBand bands[3];
        std::vector<int> rows;
        for (int i = 0, n = ImageBands(extent, bands); i < n; ++i)
            for (int y = bands[i].first; y <= bands[i].last; ++y)
                rows.push_back(y);
        return rows;
    }

    // Decodes the file with an outside tool into binary PPM and compares every pixel with the
    // kept rows of the screen, through the image's palette.
    void ExpectToolDecodesToScreen(const std::string& command, const std::string& ppm,
                                   const Screen& screen, uint8_t extent) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next tool or
        // extent.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = ReadFile(ppm);
        int w = 0, h = 0, max = 0, used = 0;
        // %n stores the number of characters consumed and is not counted in the result, so three
        // conversions mean success.
        ASSERT_EQ(std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used), 3) << command;
        ASSERT_EQ(w, 640);
        const std::vector<int> rows = Rows(extent);
        ASSERT_EQ(h, static_cast<int>(rows.size()));
        ASSERT_EQ(max, 255);
        // Exactly one whitespace byte separates the maximum value from the binary pixels, hence
        // used + 1.
        const uint8_t* px = reinterpret_cast<const uint8_t*>(bytes.data()) + used + 1;
        // This must hold before the loop below, which reads 3 * w * h bytes without further
        // checks.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(used + 1 + 3 * w * h));
        uint8_t header[PCX_HEADER_SIZE];
        PcxHeader(h, header);
        int wrong = 0;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                // The screen holds colour numbers; the header's palette at offset 16, three bytes
                // a colour, turns them into the RGB the tool should give.
                const uint8_t* want = header + 16 + 3 * screen[rows[r] * FB_WIDTH + x];
                const uint8_t* got = px + 3 * (r * w + x);
                wrong += std::memcmp(want, got, 3) != 0;
            }
        EXPECT_EQ(wrong, 0) << command;
    }
};

TEST_F(PcxTest, ImageMagickAndNetpbmDecodeEachExtentToTheKeptRowsOfTheScreen) {
    const bool magick = std::system("command -v convert >/dev/null 2>&1") == 0;
    const bool netpbm = std::system("command -v pcxtoppm >/dev/null 2>&1") == 0;
    // One tool is enough to run the test; each block below checks for its own.
    if (!magick && !netpbm) GTEST_SKIP() << "neither ImageMagick nor netpbm";
    const Screen screen = Snapshot();
    for (uint8_t extent : {IMAGE_TRACE, IMAGE_HEAD_TRACE, IMAGE_FULL}) {
        const std::string pcx = "DOC/E" + std::to_string(extent) + ".PCX";
        ASSERT_EQ(WriteImage(pcx.c_str(), extent), IMAGE_OK);
        EXPECT_EQ(ChangedPixels(screen), 0) << "screen unchanged afterwards";
        if (magick)
            ExpectToolDecodesToScreen("convert " + pcx + " -depth 8 PPM:m.ppm 2>&1", "m.ppm",
                                      screen, extent);
        if (netpbm) {
            ExpectToolDecodesToScreen("pcxtoppm " + pcx + " >n.ppm 2>n.log", "n.ppm", screen,
                                      extent);
            // A decode can succeed and still print warnings, so the log must be empty too.
            EXPECT_EQ(ReadFile("n.log"), "");
        }
    }
}

TEST_F(PcxTest, RowsAreInvertedWhileWrittenThePointerHiddenAndBothRestoredAfter) {
    ShowPointerAt(300, 250);
    ASSERT_TRUE(PointerVisible());
    for (uint8_t extent : {IMAGE_TRACE, IMAGE_FULL}) {
        WriteWatch w;
        w.original = Snapshot();
        w.rows = Rows(extent);
        watch = &w;
        // The object is static, so the pointer handed over stays valid beyond this pass of the
        // loop.
        static const HostFileCalls calls = {WatchingWrite, [](int fd) { return ::fsync(fd); }};
        HostSetFileCalls(&calls);
        EXPECT_EQ(WriteImage("DOC/W.PCX", extent), IMAGE_OK);
        // The hook goes before the record is cleared, because WatchingWrite dereferences watch on
        // every call.
        HostSetFileCalls(nullptr);
        watch = nullptr;
        // WriteImage refuses a name that exists, so the next extent needs it free again.
        fs::remove("DOC/W.PCX");
        EXPECT_EQ(w.writes, 1 + w.rows.size()); // the header, then one write a row
        EXPECT_EQ(w.pointer_seen, 0);
        EXPECT_EQ(w.rows_not_inverted, 0);
        EXPECT_EQ(ChangedPixels(w.original), 0);
        EXPECT_TRUE(PointerVisible());
        EXPECT_EQ(mouse_state.cursor_shown, 0xFF);
    }
    // A hidden pointer stays hidden.
    MouseCall(MOUSE_HIDE);
    EXPECT_EQ(WriteImage("DOC/H.PCX", IMAGE_FULL), IMAGE_OK);
    EXPECT_FALSE(PointerVisible());
}

TEST_F(PcxTest, AFailingWriteDeletesTheFileAndLeavesScreenAndPointerAsTheyWere) {
    ShowPointerAt(100, 300);
    const Screen screen = Snapshot();
    // The cuts fall before any byte, inside the header, right after its 128 bytes, and twice among
    // the rows, where the screen is already being inverted and has to be put back.
    for (long cut : {0L, 100L, 128L, 5000L, 40000L}) {
        FailWritesAfter(cut);
        EXPECT_EQ(WriteImage("DOC/F.PCX", IMAGE_HEAD_TRACE), IMAGE_WRITE_FAILED) << cut;
        HostSetFileCalls(nullptr);
        EXPECT_FALSE(fs::exists("DOC/F.PCX")) << cut;
        EXPECT_EQ(ChangedPixels(screen), 0) << cut;
        EXPECT_TRUE(PointerVisible()) << cut;
    }
    EXPECT_EQ(WriteImage("NODIR/F.PCX", IMAGE_FULL), IMAGE_CANNOT_CREATE);
    // The cleanup after a failure must not touch a file that WriteImage did not create, so the
    // earlier contents have to survive.
    WriteFile("DOC/G.PCX", "mine");
    EXPECT_EQ(WriteImage("DOC/G.PCX", IMAGE_FULL), IMAGE_WRITE_FAILED); // the name is taken
    EXPECT_EQ(ReadFile("DOC/G.PCX"), "mine");
}

} // namespace
