// A click on the graticule places the active cursor at the line under it (free cursors; the
// nearest peak with cursors on peaks is the unit tests'); a click elsewhere does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/program_run.h"
#include "common/temp_dir.h"

namespace {

struct GraticuleClickTest : program_run::ProgramTest {
    // The cursors' frequencies of each report line, in Hz.
    std::vector<std::pair<double, double>> Cursors() {
        std::vector<std::pair<double, double>> out;
        const std::string text = test_dir::ReadText(dir / "r.json");
        std::regex cursor(
            R"rx("cursor1":\{"hz":([0-9.e+-]+)[^}]*\},"cursor2":\{"hz":([0-9.e+-]+))rx");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), cursor);
             it != std::sregex_iterator(); ++it)
            out.emplace_back(std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()));
        return out;
    }
};

// Line k of the 5 kHz span is k * 5000 / 512 Hz; the graticule's left edge is column 51.
double LineHz(int line) {
    return line * 5000.0 / 512;
}

TEST_F(GraticuleClickTest, FreeCursorsGoToTheLineClicked) {
    // Cursor 1 to line 300, cursor 2 (after Up) to line 100; a click above the graticule (the
    // header) and one on the frame beside it move neither.
    const std::string script = "wait 40\nclick 351 200\nreport r.json\nkey Up\nclick 151 300\n"
                               "report r.json\nclick 300 80\nclick 600 200\nreport r.json\n"
                               "key Esc\nkey Y\n";
    ASSERT_EQ(Run("--sim-unpaced", script), 0) << Output();
    const auto c = Cursors();
    ASSERT_EQ(c.size(), 3u) << test_dir::ReadText(dir / "r.json");
    EXPECT_DOUBLE_EQ(c[0].first, LineHz(300));
    EXPECT_DOUBLE_EQ(c[0].second, 0.0);
    EXPECT_DOUBLE_EQ(c[1].first, LineHz(300));
    EXPECT_DOUBLE_EQ(c[1].second, LineHz(100));
    EXPECT_EQ(c[2], c[1]);
}

} // namespace
