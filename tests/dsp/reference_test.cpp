#include <gtest/gtest.h>

#include <string>

#include "dsp/reference.h"
#include "state/instrument.h"

namespace {

TEST(ReferenceTest, FormatsEachUnit) {
    struct Case {
        int16_t unit;
        float volts;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.04f, " 40.0mV(p-p)"},
        {0, 0.8f, "800.0mV(p-p)"}, // below 1.0: millivolts
        {0, 1.6f, "  1.6V(p-p)"},
        {0, 400.0f, "400.0V(p-p)"},
        {1, 0.04f, " 14.1mV(eff)"},
        {1, 1.6f, "565.7mV(eff)"}, // the 1.0 threshold applies after the division by 2*sqrt(2)
        {1, 4.0f, "  1.4V(eff)"},
        {2, 0.04f, " +83.0dB\xE6"},
        {2, 400.0f, "+163.0dB\xE6"},
        {50, 0.04f, "-24.0dBm(Z=50ohm)"},
        {4, 400.0f, "+67.0dBm(Z=4ohm)"},
        {600, 0.04f, "-34.8dBm(Z=600ohm)"},
        {3, 0.8f, "800.0mV(p-p)"}, // unknown codes read as Volts(p-p)
        {-1, 1.6f, "  1.6V(p-p)"},
    };
    for (const Case& c : cases) {
        char text[REF_TEXT_SIZE];
        FormatReference(text, c.volts, c.unit);
        EXPECT_EQ(std::string(text), c.text) << "unit " << c.unit << ", " << c.volts << " V";
    }
}

TEST(ReferenceTest, RebuildsAllThirteenTexts) {
    BuildReferenceTexts(75);
    EXPECT_EQ(std::string(RefLevelText(0)), "-25.7dBm(Z=75ohm)");
    EXPECT_EQ(std::string(RefLevelText(12)), "+54.3dBm(Z=75ohm)");
    BuildReferenceTexts(0);
    EXPECT_EQ(std::string(RefLevelText(7)), "  8.0V(p-p)");
    EXPECT_EQ(std::string(RefLevelText(3)), "400.0mV(p-p)");
}

TEST(ReferenceTest, OverloadCautionRows) {
    struct Case {
        float full_scale;
        char multiplier;
        uint8_t row;
        bool due;
        float margin; // checked when due
    };
    const Case cases[] = {
        {100, 'K', 12, false, 0},      // 400 V p-p peaks at 200 V, below 212.132 V
        {100000, ' ', 12, false, 0},   // the same span in Hz
        {1, 'M', 9, false, 0},         // Vmax 21.2 V, half 20 V
        {1, 'M', 10, true, -5.5f},     // half 40 V
        {1000, 'K', 12, true, -19.5f}, // half 200 V
        {500, 'K', 12, true, -8.4f},   // d = 8.9 dB, Vmax 76.2 V
        {20, 'M', 9, true, -3.7f},     // Vmax bottoms out at 13 V
        {20, 'M', 8, false, 0},        // half 8 V
    };
    for (const Case& c : cases) {
        SpanEntry span{};
        span.full_scale = c.full_scale;
        span.multiplier = c.multiplier;
        double margin = 99.0;
        EXPECT_EQ(OverloadDue(SpanTopHz(span), ref_level_table[c.row].volts_pp, &margin), c.due)
            << c.full_scale << c.multiplier << " row " << +c.row;
        if (c.due) {
            EXPECT_NEAR(margin, c.margin, 0.05) << c.full_scale << " row " << +c.row;
        }
    }
}

} // namespace
