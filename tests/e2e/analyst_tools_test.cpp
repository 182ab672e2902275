// The analyst's tools end to end against the simulated instrument: the waterfall on F12, limit
// masks with their verdict, the noise density and band power in the report.
#include <gtest/gtest.h>

#include <string>

#include "common/png_probe.h"
#include "common/program_run.h"

namespace {

using png_probe::GRID_BOTTOM;
using png_probe::GRID_LEFT;
using png_probe::GRID_RIGHT;
using png_probe::GRID_TOP;

constexpr int LIGHTGRAY = 7, BLUE = 1, LIGHTBLUE = 9, CYAN = 3;

class AnalystToolsTest : public program_run::ProgramTest {
  protected:
    png_probe::Picture Shot(const std::string& name) {
        png_probe::Picture p;
        EXPECT_TRUE(png_probe::Read((dir / name).string(), &p)) << name << "\n" << Output();
        return p;
    }
};

TEST_F(AnalystToolsTest, WaterfallFillsRowsNewestOnTopAndGoesAwayWhole) {
    // The default tone (1 kHz on the 5 kHz span: line 102) and noise near -70 dB.
    const int rc = Run("--sim-unpaced", "wait 20\nrecords 30\n"
                                        "key F12\nwait 2\nscreenshot on.png\nkey F12\nwait 2\n"
                                        "screenshot off.png\nkey Esc\nkey y\n");
    ASSERT_EQ(rc, 0) << Output();
    const png_probe::Picture on = Shot("on.png");
    const png_probe::Picture off = Shot("off.png");
    // Every row of the newest 30 is drawn across the span: no background left in them.
    EXPECT_EQ(png_probe::Count(on, LIGHTGRAY, GRID_LEFT, GRID_TOP, GRID_RIGHT, GRID_TOP + 29), 0);
    // The tone's column is brighter than the noise beside it in the newest row.
    const int tone = on.At(GRID_LEFT + 102, GRID_TOP);
    EXPECT_NE(tone, BLUE);
    EXPECT_NE(tone, LIGHTBLUE);
    const int noise_cells =
        png_probe::Count(on, BLUE, GRID_LEFT + 200, GRID_TOP, GRID_RIGHT, GRID_TOP) +
        png_probe::Count(on, LIGHTBLUE, GRID_LEFT + 200, GRID_TOP, GRID_RIGHT, GRID_TOP) +
        png_probe::Count(on, CYAN, GRID_LEFT + 200, GRID_TOP, GRID_RIGHT, GRID_TOP);
    EXPECT_GT(noise_cells, 200) << "the noise reads in the blues";
    // The legend under the graticule, and its texts.
    EXPECT_TRUE(png_probe::FindText(on, "-100", 0, 230, 420, 280, 434));
    // Off: the trace is back and nothing of the rows or the legend is left.
    for (int c : {BLUE, LIGHTBLUE, CYAN})
        EXPECT_EQ(png_probe::Count(off, c, GRID_LEFT, GRID_TOP, GRID_RIGHT, GRID_BOTTOM), 0) << c;
    EXPECT_EQ(png_probe::Count(off, BLUE, 230, 420, 420, 434), 0);
    EXPECT_GE(png_probe::PeakColumn(off), GRID_LEFT + 98);
    EXPECT_LE(png_probe::PeakColumn(off), GRID_LEFT + 106);
}

} // namespace
