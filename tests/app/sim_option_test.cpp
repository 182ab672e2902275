// A simulator option on a command line without --sim.
#include "app/command_line.h"
#include "app/startup.h"
#include "sim/tekscope_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Check(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    ProgramOptions options;
    return ReadCommandLine(static_cast<int>(argv.size()), argv.data(), &options);
}

TEST(SimOption, WithoutSimIsAnErrorWithAHint) {
    SimHooks saved = sim_hooks;
    sim_hooks.option_width = SimOptionWidth;
    struct Case {
        std::vector<std::string> words;
        int result;
        const char* error;
    } cases[] = {
        {{"orvante", "/2", "--sim-tone", "2000", "--sim-unpaced"},
         COMMAND_LINE_BAD,
         "orvante: --sim-tone is an option of the simulated instrument: add --sim to use it, or "
         "leave it out to talk to a real instrument\nTry 'orvante --help' for the options.\n"},
        {{"orvante", "--sim-model=224"},
         COMMAND_LINE_BAD,
         "orvante: --sim-model=224 is an option of the simulated instrument: add --sim to use "
         "it, or leave it out to talk to a real instrument\nTry 'orvante --help' for the "
         "options.\n"},
        {{"orvante", "--sim-tone", "2000", "--sim"}, COMMAND_LINE_RUN, ""},
        {{"orvante", "--sim", "--sim-as-found"}, COMMAND_LINE_RUN, ""},
        {{"orvante", "/1"}, COMMAND_LINE_RUN, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Check(c.words), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    }
    sim_hooks = saved;
}

} // namespace
