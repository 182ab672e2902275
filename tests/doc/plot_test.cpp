// The HPGL plot: its statements byte for byte, the trace and the labels from the analysis, the
// failures, and the plots read by hp2xx.
#include "doc/plot.h"

#include <cstdlib>
#include <sys/stat.h>

#include "doc_fixture.h"
#include "dsp/traces.h"

using namespace doc_test;

namespace {

class PlotTest : public DocTest {
  protected:
    std::string plot;

    void Write(uint8_t orientation = PLOT_LANDSCAPE, int16_t want = PLOT_OK) {
        fs::remove("DOC/P.PLT");
        ASSERT_EQ(WritePlot(spectrum, "DOC/P.PLT", orientation), want);
        plot = ReadFile("DOC/P.PLT");
    }

    // The generated part: what follows the template.
    std::string Generated() {
        const std::string header = ReadFile("header.hgl");
        const size_t first = plot.find('\n') + 1;
        EXPECT_EQ(plot.compare(first, header.size(), header), 0);
        return plot.substr(first + header.size());
    }

    // The values of the trace's polyline after "pd": h(0) at x 0, then x = 8k and h(k).
    std::vector<int> TraceHeights() {
        const size_t pd = plot.find("pd0,");
        EXPECT_NE(pd, std::string::npos);
        std::vector<int> v;
        const char* p = plot.c_str() + pd + 2;
        while (true) {
            char* end = nullptr;
            long n = std::strtol(p, &end, 10);
            if (end == p) break;
            v.push_back(static_cast<int>(n));
            if (*end != ',') break;
            p = end + 1;
        }
        std::vector<int> heights;
        EXPECT_EQ(v.size(), 2u + 2u * SPECTRUM_BINS);
        for (size_t i = 2; i + 1 < v.size(); i += 2) {
            EXPECT_EQ(v[i], 8 * static_cast<int>(i / 2 - 1));
            heights.push_back(v[i + 1]);
        }
        EXPECT_EQ(v[0], 0);
        if (!heights.empty()) {
            EXPECT_EQ(v[1], heights[0]);
        }
        return heights;
    }
};

TEST_F(PlotTest, FirstLineGivesRotationAndP2OfTheOrientation) {
    struct Case {
        uint8_t flag;
        const char* line;
    } cases[] = {
        {PLOT_LANDSCAPE, "in;ro0;df;sc-50,720,-25,375;ip0,0,10160,7620;\n"},
        {PLOT_PORTRAIT, "in;ro90;df;sc-50,720,-25,375;ip0,0,7620,5715;\n"},
        {0xFE, "in;ro90;df;sc-50,720,-25,375;ip0,0,7620,5715;\n"}, // bit 0 alone decides
    };
    for (const Case& c : cases) {
        Write(c.flag);
        EXPECT_EQ(plot.substr(0, plot.find('\n') + 1), c.line) << int(c.flag);
    }
}

TEST_F(PlotTest, TemplateIsCopiedVerbatimAndAnEmptyOneGivesTheStatementsRightAfterLineOne) {
    std::string big = "CO \"x\";\n";
    while (big.size() < 3 * PLOT_BUFFER_SIZE + 17)
        big += "CO \"a comment with\r\nodd bytes \x01\xff\";\n";
    WriteFile("header.hgl", big);
    Write();
    EXPECT_EQ(Generated().substr(0, 10), "pu0,270;lb");

    WriteFile("header.hgl", "");
    Write();
    EXPECT_EQ(plot.substr(0, plot.find('\n') + 11),
              "in;ro0;df;sc-50,720,-25,375;ip0,0,10160,7620;\npu0,270;lb");
}

TEST_F(PlotTest, HeaderBlockStatementsForTheAnalysis) {
    settings.average_type = 1;
    settings.average_count = 16;
    settings.ref_unit = 0;
    BuildReferenceTexts(settings.ref_unit);
    settings.ref_level_index = 6;
    spectrum.thd_percent = 1.234f;
    spectrum.thd_harmonics = 3;
    Write();
    const std::string g = Generated();
    // Levels: bin 100 is 950 (-5.0 dB), bin 200 is 700 (-30.0 dB); 500 kHz over 512 lines.
    const char* expected[] = {
        "pu0,270;lb   97.7KHz/  -5.0dB\x15\n",
        "pu0,285;lbAverage: Power\x15\n",
        "pu0,300;lbX: 31.250KHz/DIV\x15\n",
        "pu160,270;lb  195.3KHz/ -30.0dB\x15\n",
        "pu160,285;lbAverage length:  16\x15\n",
        "pu160,300;lbY: 10dB/DIV\x15\n",
        "pu358,270;lb:  -97.7KHz/ -25.0dB\x15\n",
        "pu352,285;lbWeighting: Hanning\x15\n",
        "pu352,300;lbRef(0dB):  4.0V(p-p)\x15\n",
        "pu522,240;lbTHD:   1.23%\x15\n",
        "pu522,240;cp+2,-.7;sr.333,.8;lb( 3)\x15\nsr.5,1;",
        "pu522,220;lbRIPPLE: +/-0.7dB\x15\n;",
        "pu522,60;lbTIME: ",
    };
    std::string want;
    for (const char* s : expected)
        want += s;
    EXPECT_EQ(g.substr(0, want.size()), want);
    EXPECT_EQ(g.find(PLOT_MICRO_DRAWING), std::string::npos);
    // Time and date as the clock gave them, and the frequency unit.
    const size_t time = g.find("pu522,60;lbTIME: ");
    ASSERT_NE(time, std::string::npos);
    EXPECT_EQ(g.substr(time + 22, 4), "\x15\n;p");
    EXPECT_EQ(g[time + 19], ':');
    const size_t date = g.find("pu522,40;lbDATE: ");
    ASSERT_EQ(date, time + 25);
    EXPECT_EQ(g.substr(date + 28, 3), "\x15\n;");
    const std::string unit = "pu256,-20;cp-1.5,0;lbKHz\x15\n;pu0,0;cp-5,0;lb-100\x15\n;";
    EXPECT_EQ(g.substr(date + 31, unit.size()), unit);
}

TEST_F(PlotTest, CursorDifferenceIsCursor1MinusCursor2InFrequencyAndTheOtherWayInLevel) {
    struct Case {
        int c1, c2;
        float full_scale;
        char m;
        const char* format;
        const char* statement;
    } cases[] = {
        {100, 50, 500, 'K', "%5.1f", "pu358,270;lb:   48.8KHz/ -20.0dB\x15\n"},
        {50, 100, 500, 'K', "%5.1f", "pu358,270;lb:  -48.8KHz/  20.0dB\x15\n"},
        {511, 0, 2.5f, 'M', "%5.3f", "pu358,270;lb:  2.495MHz/-100.0dB\x15\n"},
        {7, 7, 250, ' ', "%5.0f", "pu358,270;lb:      0 Hz/   0.0dB\x15\n"},
        // A format the driver file allows whose fourth character on is no precision: the
        // display's fallback "%6.1f", never a conversion with its arguments out of order.
        {100, 50, 500, 'K', "%-+#f", "pu358,270;lb:   48.8KHz/ -20.0dB\x15\n"},
    };
    for (const Case& c : cases) {
        scope_driver.spans[0] = SpanEntry{c.full_scale, c.m, "", ""};
        std::strcpy(scope_driver.spans[0].freq_format, c.format);
        for (int k = 0; k < SPECTRUM_BINS; ++k)
            spectrum.spectrum_level[k] = 1000;
        spectrum.spectrum_level[c.c1] = static_cast<int16_t>(1000 + (c.c1 == 511 ? 1000 : 0));
        spectrum.spectrum_level[100] = 900;
        spectrum.spectrum_level[50] = 700;
        loop.cursor1_line = static_cast<int16_t>(c.c1);
        loop.cursor2_line = static_cast<int16_t>(c.c2);
        Write();
        EXPECT_NE(plot.find(c.statement), std::string::npos) << c.statement;
    }
}

TEST_F(PlotTest, DbMicroLosesItsLastCharacterAndThePenDrawsTheMicroSign) {
    EXPECT_EQ(std::strlen(PLOT_MICRO_DRAWING), 88u);
    settings.ref_unit = 2;
    BuildReferenceTexts(settings.ref_unit);
    settings.ref_level_index = 0;
    const std::string text = RefLevelText(0); // "+23.0dB\xE6"
    ASSERT_EQ(static_cast<uint8_t>(text.back()), 0xE6);
    Write();
    const std::string want = "pu352,300;lbRef(0dB):" + text.substr(0, text.size() - 1) + "\x15\n" +
                             PLOT_MICRO_DRAWING + "pu522,240;lbTHD:";
    EXPECT_NE(plot.find(want), std::string::npos);
    EXPECT_EQ(plot.find('\xE6'), std::string::npos);

    for (int16_t unit : {0, 1, 4, 600}) {
        settings.ref_unit = unit;
        BuildReferenceTexts(settings.ref_unit);
        Write();
        const std::string full = std::string("lbRef(0dB):") + RefLevelText(0) + "\x15\n";
        EXPECT_NE(plot.find(full), std::string::npos) << unit;
        EXPECT_EQ(plot.find(PLOT_MICRO_DRAWING), std::string::npos) << unit;
    }
}

TEST_F(PlotTest, AutoAveragingLabelIgnoresTheCount) {
    settings.auto_average = 1;
    for (uint16_t count : {2, 16, 256}) {
        settings.average_count = count;
        Write();
        EXPECT_NE(plot.find("pu160,285;lbAverage length: AUTO\x15\n"), std::string::npos);
        EXPECT_EQ(plot.find("Average length:  "), std::string::npos);
    }
    settings.auto_average = 0;
    settings.average_count = 256;
    Write();
    EXPECT_NE(plot.find("pu160,285;lbAverage length:  256\x15\n"), std::string::npos);
}

TEST_F(PlotTest, TraceHeightsFromTheLevels) {
    struct Case {
        uint8_t floor, db_per_div;
        int16_t level;
        int height;
    } cases[] = {
        {0, 10, 200, 320},   // 20 dB above the floor: two divisions
        {0, 10, -50, 0},     // below the floor
        {0, 10, 1300, 2047}, // 13 divisions above
        {0, 10, 1279, 2046}, // just inside
        {50, 5, 520, 64},    // floor -50 dB, 5 dB/div: 2 dB above is 0.4 division
        {100, 1, 1000, 0},   // at the floor
        {100, 1, 1001, 16},  // a tenth of a division
        {100, 3, 999, 0},    // truncated toward zero, then limited
    };
    for (const Case& c : cases) {
        settings.floor_level = c.floor;
        settings.db_per_div = c.db_per_div;
        EXPECT_EQ(PlotTraceHeight(c.level), c.height) << c.level;
    }
    settings.floor_level = 0;
    settings.db_per_div = 10;
    spectrum.spectrum_level[0] = 200;
    spectrum.spectrum_level[1] = -50;
    spectrum.spectrum_level[511] = 1300;
    Write();
    EXPECT_NE(plot.find("sp3;\nsc-400,5760,-200,3000;\npu0,320;\npd0,320,0,320,8,0,16,"),
              std::string::npos);
    std::vector<int> h = TraceHeights();
    ASSERT_EQ(h.size(), static_cast<size_t>(SPECTRUM_BINS));
    for (int k = 0; k < SPECTRUM_BINS; ++k)
        EXPECT_EQ(h[k], PlotTraceHeight(spectrum.spectrum_level[k])) << k;
    EXPECT_EQ(h[511], 2047);
    EXPECT_NE(plot.find(",4088,2047;\nsc-50,720,-25,375;\nsp2;\nlt3,1;\npu100,0;pd100,255;\n"
                        "lt2,1;\npu200,0;pd200,255;\nsp5;\npu416,320;\nsr1.5,3;lbTDS210\x15\n"
                        "sp1;\nsr.5,1;\npu560,320;\nlbREV. 1.2\x15\nsp0;\n"),
              std::string::npos);
    EXPECT_EQ(plot.substr(plot.size() - 5), "sp0;\n");
}

TEST_F(PlotTest, AxisLabelsFollowFloorResolutionAndSpan) {
    struct Case {
        uint8_t floor, db_per_div;
        const char* labels;
    } cases[] = {
        {0, 10, "-100 -80 -60 -40 -20 0 20"},
        {100, 1, "0 2 4 6 8 10 12"},
        {73, 3, "-27 -21 -15 -9 -3 3 9"},
    };
    for (const Case& c : cases) {
        settings.floor_level = c.floor;
        settings.db_per_div = c.db_per_div;
        Write();
        std::string got;
        for (int y = 0; y <= 240; y += 40) {
            const std::string head = "pu0," + std::to_string(y) + ";cp-5,0;lb";
            const size_t at = plot.find(head);
            ASSERT_NE(at, std::string::npos) << head;
            const std::string value = plot.substr(at + head.size(), 4);
            ASSERT_EQ(plot.substr(at + head.size() + 4, 3), "\x15\n;");
            if (!got.empty()) got += ' ';
            got += std::to_string(std::atoi(value.c_str()));
        }
        EXPECT_EQ(got, c.labels);
    }
    Write();
    const char* freq[] = {"  0.0", " 62.5", "125.0", "187.5", "250.0",
                          "312.5", "375.0", "437.5", "500.0"};
    for (int i = 0; i <= 8; ++i) {
        const std::string want =
            "pu" + std::to_string(64 * i) + ",-10;cp-2.5,0;lb" + freq[i] + "\x15\n;";
        EXPECT_NE(plot.find(want), std::string::npos) << want;
    }
}

TEST_F(PlotTest, FailuresGiveTheirCodesAndAFailedWriteKeepsWhatWasWritten) {
    fs::remove("header.hgl");
    EXPECT_EQ(WritePlot(spectrum, "DOC/A.PLT", PLOT_LANDSCAPE), PLOT_NO_TEMPLATE);
    EXPECT_FALSE(fs::exists("DOC/A.PLT"));

    // Only a regular file is a template: a directory or a FIFO (which would block) is none.
    fs::create_directory("header.hgl");
    EXPECT_EQ(WritePlot(spectrum, "DOC/A.PLT", PLOT_LANDSCAPE), PLOT_NO_TEMPLATE);
    fs::remove("header.hgl");
    ASSERT_EQ(mkfifo("header.hgl", 0600), 0);
    EXPECT_EQ(WritePlot(spectrum, "DOC/A.PLT", PLOT_LANDSCAPE), PLOT_NO_TEMPLATE);
    fs::remove("header.hgl");
    EXPECT_FALSE(fs::exists("DOC/A.PLT"));

    fs::copy_file(fs::path(ORVANTE_SOURCE_DIR) / "assets" / "header.hgl", "header.hgl");
    EXPECT_EQ(WritePlot(spectrum, "NODIR/A.PLT", PLOT_LANDSCAPE), PLOT_CANNOT_CREATE);
    // A name that is taken when the plot is to get it: the plot goes, the file there stays.
    WriteFile("DOC/A.PLT", "someone's file");
    EXPECT_EQ(WritePlot(spectrum, "DOC/A.PLT", PLOT_LANDSCAPE), PLOT_WRITE_FAILED);
    EXPECT_EQ(ReadFile("DOC/A.PLT"), "someone's file");

    Write();
    const std::string whole = plot;
    for (long cut : {0L, 30L, 47L, 2000L, static_cast<long>(whole.size()) - 1}) {
        FailWritesAfter(cut);
        fs::remove("DOC/B.PLT");
        EXPECT_EQ(WritePlot(spectrum, "DOC/B.PLT", PLOT_LANDSCAPE), PLOT_WRITE_FAILED) << cut;
        HostSetFileCalls(nullptr);
        ASSERT_TRUE(fs::exists("DOC/B.PLT")) << cut;
        const std::string kept = ReadFile("DOC/B.PLT");
        EXPECT_EQ(kept.size(), static_cast<size_t>(cut));
        // What was written agrees with a whole plot up to the minute of the clock.
        EXPECT_EQ(kept.substr(0, 40), whole.substr(0, std::min<size_t>(40, cut)));
    }
}

// hp2xx reads every plot (both orientations, with and without dBµ) without an error and with no
// warning but one: the trace starts by putting the pen down on its own first point twice
// ("pu0,h;pd0,h,0,h,..."), two segments of no length, and the µ drawing puts it down once where
// it stands ("pd;"); hp2xx notes each as skipped. Its
// pictures are kept in the build directory for looking at.
TEST_F(PlotTest, Hp2xxRendersThePlotsWithoutComplaint) {
    if (std::system("command -v hp2xx >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hp2xx";
    struct Case {
        uint8_t orientation;
        int16_t unit;
        const char* name;
    } cases[] = {
        {PLOT_LANDSCAPE, 2, "plot_landscape_dbu"},
        {PLOT_PORTRAIT, 2, "plot_portrait_dbu"},
        {PLOT_LANDSCAPE, 0, "plot_landscape_vpp"},
        {PLOT_PORTRAIT, 600, "plot_portrait_dbm"},
    };
    const fs::path keep = fs::path(ORVANTE_BINARY_DIR) / "doc_pictures";
    fs::create_directories(keep);
    settings.cursor_on_peaks = 1;
    spectrum.thd_percent = 2.5f;
    spectrum.thd_harmonics = 2;
    for (const Case& c : cases) {
        settings.ref_unit = c.unit;
        BuildReferenceTexts(settings.ref_unit);
        const std::string file = std::string(c.name) + ".plt";
        ASSERT_EQ(WritePlot(spectrum, file.c_str(), c.orientation), PLOT_OK);
        const std::string png = (keep / (std::string(c.name) + ".png")).string();
        const std::string cmd =
            "hp2xx -m png -d 100 -f '" + png + "' " + file + " >hp2xx.log 2>&1 </dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << c.name;
        std::string log = ReadFile("hp2xx.log");
        const std::string zero = "Warning: Zero line segment length -- skipped\n";
        int zeros = 0;
        for (size_t at; (at = log.find(zero)) != std::string::npos; ++zeros)
            log.erase(at, zero.size());
        EXPECT_EQ(zeros, c.unit == 2 ? 3 : 2) << c.name; // the µ drawing starts with "pd;"
        EXPECT_NE(log.find("HPGL command(s) ignored: 0"), std::string::npos) << c.name << log;
        EXPECT_NE(log.find("Unexpected event(s):  0"), std::string::npos) << c.name << log;
        for (const char* bad : {"arning", "rror", "nknown", "llegal", "nvalid"})
            EXPECT_EQ(log.find(bad), std::string::npos) << c.name << ": " << bad << "\n" << log;
        EXPECT_TRUE(fs::exists(png)) << c.name;
    }
}

// With traces shown, the plot is the plot without them up to its end, then each trace as a solid
// polyline with a pen of its own, the reference shifted to the reference row in force.
TEST_F(PlotTest, ShownTracesFollowTheDesignsStatementsEachWithItsPen) {
    ResetTraceTools();
    Write();
    const std::string without = plot;
    int16_t high[SPECTRUM_BINS], stored[SPECTRUM_BINS];
    for (int k = 0; k < SPECTRUM_BINS; ++k) {
        high[k] = static_cast<int16_t>(spectrum.spectrum_level[k] + 100);
        stored[k] = static_cast<int16_t>(300 + k);
    }
    SwitchMaxHold(true);
    UpdateHolds(high, 0);
    StoreReference(stored, ref_level_table[settings.ref_level_index].volts_pp * 2);
    Write();
    ASSERT_EQ(plot.compare(0, without.size(), without), 0);
    const std::string tail = plot.substr(without.size());
    std::string want = "lt;\nsp4;\nsc-400,5760,-200,3000;\npu0," +
                       std::to_string(PlotTraceHeight(high[0])) + ";\npd0," +
                       std::to_string(PlotTraceHeight(high[0]));
    for (int k = 0; k < SPECTRUM_BINS; ++k)
        want.append(",")
            .append(std::to_string(8 * k))
            .append(",")
            .append(std::to_string(PlotTraceHeight(high[k])));
    want += ";\nsp7;";
    EXPECT_EQ(tail.substr(0, want.size()), want);
    // Twice the volts: 6.0 dB higher against the reference in force.
    const size_t ref = tail.find("sp7;");
    const std::string pu = "pu0," + std::to_string(PlotTraceHeight(300 + 60)) + ";";
    EXPECT_EQ(tail.compare(ref + 28, pu.size(), pu), 0) << tail.substr(ref, 60);
    const std::string end = ";\nsc-50,720,-25,375;\nsp0;\n"; // the scale and pen put back
    EXPECT_EQ(tail.substr(tail.size() - end.size()), end);
    ResetTraceTools();
}

} // namespace
