#include "dsp/traces.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TracesTest : ::testing::Test {
    int16_t levels[TRACE_LINES];
    void SetUp() override { ResetTraceTools(); }
    void Fill(int16_t v) {
        for (int16_t& l : levels)
            l = v;
    }
    std::vector<int> SearchBins(bool use_table, const PeakEntry* table, int count, int presses) {
        std::vector<int> bins;
        PeakEntry found;
        for (int i = 0; i < presses; i++)
            if (NextSearchPeak(levels, table, count, use_table, &found)) bins.push_back(found.bin);
        return bins;
    }
};

TEST_F(TracesTest, HoldsFollowTheExtremesAndRestart) {
    SwitchMaxHold(true);
    SwitchMinHold(true);
    Fill(500);
    levels[7] = 900;
    UpdateHolds(levels, 0);
    Fill(600);
    levels[8] = 100;
    UpdateHolds(levels, 0);
    EXPECT_EQ(CurrentTraceTools().max_level[7], 900) << "a line that went away stays in max hold";
    EXPECT_EQ(CurrentTraceTools().max_level[8], 500);
    EXPECT_EQ(CurrentTraceTools().min_level[8], 100);
    EXPECT_EQ(CurrentTraceTools().min_level[7], 600);
    EXPECT_EQ(CurrentTraceTools().min_level[9], 500);

    // An average restart (its count moved) and "Clear holds" both start again from the record.
    Fill(300);
    UpdateHolds(levels, 1);
    EXPECT_EQ(CurrentTraceTools().max_level[7], 300);
    EXPECT_EQ(CurrentTraceTools().min_level[8], 300);
    Fill(400);
    UpdateHolds(levels, 1);
    EXPECT_EQ(CurrentTraceTools().min_level[3], 300);
    ClearHolds();
    Fill(200);
    UpdateHolds(levels, 1);
    EXPECT_EQ(CurrentTraceTools().max_level[3], 200);

    // A hold switched off keeps nothing new; switched on again it starts afresh.
    SwitchMaxHold(false);
    Fill(990);
    UpdateHolds(levels, 1);
    EXPECT_EQ(CurrentTraceTools().max_level[3], 200);
    SwitchMaxHold(true);
    Fill(10);
    UpdateHolds(levels, 1);
    EXPECT_EQ(CurrentTraceTools().max_level[3], 10);
    EXPECT_TRUE(AnyTraceOn());
}

TEST_F(TracesTest, ReferenceLevelsFollowTheReferenceRow) {
    struct Case {
        int16_t level;
        float from, to;
        int16_t expected;
    } cases[] = {
        {1000, 0.4f, 0.4f, 1000},      // same reference
        {1000, 0.4f, 0.8f, 940},       // a reference twice as high: 6.0 dB lower
        {1000, 0.8f, 0.4f, 1060},      // and back
        {500, 0.04f, 400.0f, -300},    // 80 dB apart
        {32000, 400.0f, 0.04f, 32767}, // saturates
        {123, 0.0f, 0.4f, 123},        // no reference: left as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertReferenceLevel(c.level, c.from, c.to), c.expected)
            << c.level << " " << c.from << " " << c.to;

    Fill(700);
    levels[100] = 1000;
    StoreReference(levels, 0.4f);
    EXPECT_TRUE(CurrentTraceTools().reference_on);
    int16_t out[TRACE_LINES];
    ReferenceLevels(out, 0.8f);
    EXPECT_EQ(out[100], 940);
    EXPECT_EQ(out[0], 640);
    ReferenceLevels(out, 0.4f);
    EXPECT_EQ(out[100], 1000) << "converting from the stored levels never drifts";
}

TEST_F(TracesTest, DcLobeIsTheFirstFall) {
    Fill(100);
    EXPECT_EQ(DcLobeEnd(levels), 3) << "at least the lobe of any window";
    for (int k = 0; k < 10; k++)
        levels[k] = static_cast<int16_t>(1000 - 90 * k);
    EXPECT_EQ(DcLobeEnd(levels), 10);
}

TEST_F(TracesTest, SearchStepsDownTheLocalMaxima) {
    // A DC lobe higher than everything, a tone and harmonics, a bump too small to count (4 dB
    // over its valley) and a flat top that rises on into a higher line.
    Fill(200);
    for (int k = 0; k < 5; k++)
        levels[k] = static_cast<int16_t>(1200 - 200 * k);
    levels[50] = 900;
    levels[100] = 600;
    levels[150] = 700;
    levels[300] = 240;
    levels[400] = levels[401] = 500;
    levels[402] = 520;
    EXPECT_EQ(SearchBins(false, nullptr, 0, 5), (std::vector<int>{50, 150, 100, 402, 50}))
        << "highest outside the lobe, then each next lower, then round again";

    RestartPeakSearch();
    EXPECT_EQ(SearchBins(false, nullptr, 0, 1), (std::vector<int>{50}));
    // The found peak moves a line: the next search still steps down from it.
    levels[50] = 200;
    levels[51] = 900;
    EXPECT_EQ(SearchBins(false, nullptr, 0, 1), (std::vector<int>{150}));
    // The found peak is gone: the next one lower than it was.
    levels[150] = 200;
    EXPECT_EQ(SearchBins(false, nullptr, 0, 1), (std::vector<int>{100}));

    Fill(200);
    RestartPeakSearch();
    EXPECT_TRUE(SearchBins(false, nullptr, 0, 1).empty()) << "flat: nothing to find";
}

TEST_F(TracesTest, SearchUsesThePeakTableWhenAsked) {
    // Ordered by frequency, with a DC entry and a bump on the skirt of the line at 90 (2 dB over
    // its valley); equal levels go lower bin first. Line 150 stands out but is no table entry.
    Fill(200);
    const PeakEntry table[] = {{1100, 0}, {500, 40}, {800, 90}, {500, 20}, {650, 300}, {620, 94}};
    for (const PeakEntry& e : table)
        levels[e.bin] = e.level;
    levels[91] = levels[92] = levels[93] = 600;
    levels[1] = levels[2] = 200;
    levels[150] = 900;
    EXPECT_EQ(SearchBins(true, table, 6, 5), (std::vector<int>{90, 300, 20, 40, 90}));
}

} // namespace
