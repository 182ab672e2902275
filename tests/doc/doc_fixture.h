// Shared set-up of the document tests: the toolkit's headless screen and input script in a
// temporary run directory holding header.hgl and DOC, a connected model with one span, and a
// known spectrum with its cursors.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/toolkit_fixture.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/files.h"
#include "screen/analyser_display.h"
#include "state/loop_state.h"
#include "state/settings.h"

namespace doc_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A write call that lets `doc_write_budget` bytes through and then fails as a full disk does.
inline long doc_write_budget = -1;
inline long BudgetWrite(int fd, const void* data, size_t n) {
    if (doc_write_budget >= 0 && static_cast<long>(n) > doc_write_budget)
        n = static_cast<size_t>(doc_write_budget);
    if (n == 0) {
        errno = ENOSPC;
        return -1;
    }
    long done = static_cast<long>(::write(fd, data, n));
    if (done > 0 && doc_write_budget >= 0) doc_write_budget -= done;
    return done;
}
// Makes the document writes fail after `bytes` bytes.
inline void FailWritesAfter(long bytes) {
    doc_write_budget = bytes;
    static const HostFileCalls calls = {BudgetWrite, [](int fd) { return ::fsync(fd); }};
    HostSetFileCalls(&calls);
}

class DocTest : public toolkit_test::ToolkitTest {
  protected:
    Spectrum spectrum{};
    int16_t trace_store[SPECTRUM_BINS];

    void SetUp() override {
        ToolkitTest::SetUp();
        fs::copy_file(fs::path(ORVANTE_SOURCE_DIR) / "assets" / "header.hgl", "header.hgl");
        fs::create_directory("DOC");
        SetDefaultSettings(COM1_BASE);
        std::memset(&scope_driver, 0, sizeof scope_driver);
        std::strcpy(scope_driver.model, "TDS210");
        scope_driver.spans[0] = SpanEntry{500, 'K', "%5.1f", "50E-3"};
        scope_driver.span_count = 1;
        ASSERT_EQ(SpectrumInit(&spectrum), 0);
        BuildWindow(&spectrum, settings.window_type);
        BuildReferenceTexts(settings.ref_unit);
        ResetMainLoopState();
        ResetDisplayMemory();
        ResetTraceTools(); // every trace off, as at start
        AttachTraceRows(trace_store);
        for (int16_t& y : trace_store)
            y = 255;
        // A tone at bin 100 with two harmonics over a sloping floor.
        for (int k = 0; k < SPECTRUM_BINS; ++k)
            spectrum.spectrum_level[k] = static_cast<int16_t>(150 + k / 4);
        spectrum.spectrum_level[100] = 950;
        spectrum.spectrum_level[200] = 700;
        spectrum.spectrum_level[300] = 520;
        loop.cursor1_line = 100;
        loop.cursor2_line = 200;
        spectrum.thd_percent = 0;
        spectrum.thd_harmonics = 0;
        spectrum.peak_count = 0;
        HostSetFileCalls(nullptr);
        doc_write_budget = -1;
    }

    void TearDown() override {
        HostSetFileCalls(nullptr);
        AttachTraceRows(nullptr);
        SpectrumFree(&spectrum); // taken in SetUp
        ToolkitTest::TearDown();
    }

    // The analyser's panel as the main loop leaves it.
    void DrawAnalyser() {
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(0, 0, 639, 479);
        DrawSpectrum(spectrum, 0);
    }
};

} // namespace doc_test
