// Limit masks: reading mask files, the limits between points, the verdict on a spectrum.
#include "dsp/limit_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int Parse(const std::string& text, Mask* mask, int* line) {
    return ParseMask(text.data(), text.size(), mask, line);
}

TEST(LimitMask, ReadsPointsWithCommentsHeaderAndLowerLimits) {
    Mask m;
    int line = -1;
    // Blank lines, a CRLF ending and spaces around a number are all accepted, and the two points
    // at 1000 Hz form a step. Success sets line to 0.
    ASSERT_EQ(Parse("# a mask\nfrequency_hz,upper_db,lower_db\n\n0,-10,-90\r\n1000, -20 ,-80\n"
                    "1000,-40,-80\n5000,-40.5,-70.25\n",
                    &m, &line),
              MASK_OK);
    EXPECT_EQ(line, 0);
    ASSERT_EQ(m.count, 4);
    EXPECT_TRUE(m.has_lower);
    EXPECT_DOUBLE_EQ(m.points[1].upper_db, -20.0);
    EXPECT_DOUBLE_EQ(m.points[3].lower_db, -70.25);
    // Reuses the mask that had lower limits, so parsing must clear has_lower and not just set it.
    ASSERT_EQ(Parse("100,-3\n200,-6e0\n", &m, &line), MASK_OK);
    EXPECT_FALSE(m.has_lower);
}

TEST(LimitMask, RefusesAMalformedFileNamingItsLine) {
    struct Case {
        const char* text;
        int code;
        int line;
    } cases[] = {
        {"0,-10\n100,abc\n", MASK_BAD_NUMBER, 2},
        {"0,-10\n100,inf\n", MASK_BAD_NUMBER, 2},
        {"0,-10\n0x10,-20\n", MASK_BAD_NUMBER, 2},
        {"0,-10\n100\n", MASK_BAD_FIELDS, 2},
        {"0,-10\n100,-20,-30,-40\n", MASK_BAD_FIELDS, 2},
        {"# c\n0,-10\n500,-20\n400,-20\n", MASK_NOT_ASCENDING, 4},
        {"0,-10\n100,-20\n100,-30\n100,-40\n", MASK_NOT_ASCENDING, 4},
        {"0,-10,-5\n", MASK_LOWER_ABOVE, 1},
        {"0,-10,-50\n100,-20\n", MASK_MIXED_LOWER, 2},
        {"0,-10\n", MASK_TOO_FEW, 0},
        {"", MASK_TOO_FEW, 0},
        {"-5,-10\n100,-20\n", MASK_OUT_OF_RANGE, 1},
        {"0,-10\n100,-2000\n", MASK_OUT_OF_RANGE, 2},
        {"0,-10\n1\x01"
         "00,-20\n",
         MASK_BINARY, 2},
        {"a,b\nc,d\n", MASK_BAD_NUMBER, 2},
    };
    for (const Case& c : cases) {
        Mask m;
        int line = -1;
        EXPECT_EQ(Parse(c.text, &m, &line), c.code) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_STRNE(MaskErrorText(c.code), "unknown error");
    }
    Mask m;
    int line = 0;
    // Spaces alone are allowed, so only the length of the line can be the reason for refusing it.
    EXPECT_EQ(Parse("0,-10\n" + std::string(300, ' ') + "1,-2\n", &m, &line), MASK_LINE_TOO_LONG);
    EXPECT_EQ(line, 2);
    std::string many;
    // Runs to MASK_MAX_POINTS inclusive, one point too many, and the error names the line of that
    // extra point.
    for (int i = 0; i <= MASK_MAX_POINTS; i++)
        many += std::to_string(i) + ",-10\n";
    EXPECT_EQ(Parse(many, &m, &line), MASK_TOO_MANY);
    EXPECT_EQ(line, MASK_MAX_POINTS + 1);
}

TEST(LimitMask, LimitsRunStraightBetweenPointsAndStepsTakeTheStricter) {
    Mask m;
    int line;
    // Halfway to 300 Hz the upper limit is -20 and the lower -50. At the step itself the lower of
    // -30 and -50 bounds above, and the higher of -40 and -70 bounds below.
    ASSERT_EQ(Parse("100,-10,-60\n300,-30,-40\n300,-50,-70\n500,-50,-70\n", &m, &line), MASK_OK);
    double u, l;
    ASSERT_TRUE(MaskLimitsAt(m, 200, &u, &l));
    EXPECT_DOUBLE_EQ(u, -20.0);
    EXPECT_DOUBLE_EQ(l, -50.0);
    ASSERT_TRUE(MaskLimitsAt(m, 300, &u, &l));
    EXPECT_DOUBLE_EQ(u, -50.0);
    EXPECT_DOUBLE_EQ(l, -40.0);
    EXPECT_FALSE(MaskLimitsAt(m, 99.9, &u, &l));
    EXPECT_FALSE(MaskLimitsAt(m, 500.1, &u, &l));
}

TEST(LimitMask, JudgesEveryLineWithinTheMask) {
    Mask m;
    int line;
    ASSERT_EQ(Parse("1000,-20\n4000,-20\n", &m, &line), MASK_OK);
    std::vector<int16_t> levels(512, 300); // -70 dB
    const double full = 5120.0;            // 10 Hz a line
    MaskVerdict v;
    JudgeMask(m, levels, full, &v);
    EXPECT_TRUE(v.pass);
    EXPECT_EQ(v.judged_lines, 301);
    EXPECT_EQ(v.failed_lines, 0);
    EXPECT_DOUBLE_EQ(v.worst_margin_db, 50.0);

    levels[200] = 850; // -15 dB at 2000 Hz: 5 dB over
    levels[201] = 790; // -21 dB: inside by 1
    levels[50] = 990;  // outside the mask: not judged
    JudgeMask(m, levels, full, &v);
    EXPECT_FALSE(v.pass);
    EXPECT_EQ(v.failed_lines, 1);
    EXPECT_NEAR(v.worst_margin_db, -5.0, 1e-9);
    EXPECT_DOUBLE_EQ(v.worst_hz, 2000.0);

    // The mask begins above the last line, 5110 Hz. With nothing judged the verdict must not be a
    // pass.
    ASSERT_EQ(Parse("6000,-20\n7000,-20\n", &m, &line), MASK_OK);
    JudgeMask(m, levels, full, &v);
    EXPECT_EQ(v.judged_lines, 0);
    EXPECT_FALSE(v.pass);
}

} // namespace
