// The command line read into its record: the port switches, the host's and the simulator's
// options, the options' values, and the words the program ignores.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sim_hooks.h"
#include "platform/com_ports.h"
#include "sim/tekscope_sim.h"

namespace {

// Feeds lists of words to ReadCommandLine and checks its result code, the ProgramOptions record
// and the text sent to stdout and stderr. ReadLine turns the words into an argv, captures both
// streams around the call and hands everything back in one Read. Three of the tests loop over a
// table of cases, while the one for the full record spells out its words. The fixture sets the
// global simulator hooks before each test and puts the earlier ones back afterwards.
struct Read {
    int result;
    ProgramOptions options;
    std::string out, err;
};

// words without the program's name; the strings live as long as the test's table.
Read ReadLine(std::vector<std::string>& words) {
    std::vector<char*> argv = {const_cast<char*>("orvante")};
    for (std::string& w : words)
        argv.push_back(w.data());
    // Ends the array with a null pointer as main's argv does. The count passed below is size() -
    // 1, so it covers the program's name and the words but not this entry.
    argv.push_back(nullptr);
    Read r{};
    // Both captures have to start before the call and be fetched after it; fetching also ends the
    // capture, so the next ReadLine can start a new one.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.result = ReadCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), &r.options);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Joins the words for SCOPED_TRACE, so that a failing check in a loop tells which command line it
// belongs to.
std::string Shown(const std::vector<std::string>& words) {
    std::string shown;
    for (const std::string& w : words)
        shown += w + " ";
    return shown;
}

// With the simulator's hooks as the program sets them, for the test's length.
struct CommandLineTest : ::testing::Test {
    // Copied when the fixture object is built, which is before SetUp changes the hooks. GoogleTest
    // builds a new fixture for each test, so TearDown restores what was there before that test.
    SimHooks saved = sim_hooks;
    void SetUp() override {
        sim_hooks.option_width = SimOptionWidth;
        // Gives null when the simulator accepts its arguments and its error text otherwise. The
        // parsed SimOptions are dropped, as only the verdict is wanted here.
        sim_hooks.check_options = [](int argc, char** argv) -> const char* {
            SimOptions options;
            return SimParseProgramArgs(argc, argv, &options) == 0 ? nullptr : SimArgError();
        };
    }
    void TearDown() override { sim_hooks = saved; }
};

TEST_F(CommandLineTest, OnlyTheFirstTwoCharactersOfASwitchCountAndTheLastWins) {
    struct Case {
        std::vector<std::string> words;
        // 0 is expected when no word selects a port, including when the only candidate is the
        // value of another option, as in --script /4.
        uint16_t port;
        // The words that were passed over, in the order given. A word taken as an option or as an
        // option's value is not expected here.
        std::vector<std::string> ignored;
    } cases[] = {
        {{}, 0, {}},
        {{"/1"}, COM1_BASE, {}},
        {{"/2"}, COM2_BASE, {}},
        {{"/3"}, COM3_BASE, {}},
        {{"/4"}, COM4_BASE, {}},
        {{"/3abc"}, COM3_BASE, {}},
        {{"/2", "/1"}, COM1_BASE, {}},
        {{"/4", "/5", "/x", "-1"}, COM4_BASE, {"/5", "/x", "-1"}},
        {{"/5"}, 0, {"/5"}},
        {{"/x"}, 0, {"/x"}},
        {{"-1"}, 0, {"-1"}},
        {{"/"}, 0, {"/"}},
        {{""}, 0, {""}},
        {{"1"}, 0, {"1"}},
        {{"/0"}, 0, {"/0"}},
        {{"COM2"}, 0, {"COM2"}},
        // The host options are no switches, and neither is the script's file name.
        {{"--headless", "/2", "--script", "/1/keys.txt"}, COM2_BASE, {}},
        {{"--sim", "--script", "/4"}, 0, {}},
        // Nor is the working directory's name.
        {{"--dir", "/1", "/2"}, COM2_BASE, {}},
        {{"--dir=/3"}, 0, {}},
        {{"--headless", "--dir", "/4"}, 0, {}},
        // Nor a value of the simulator's options.
        {{"--sim", "--sim-log", "/1.log", "/2"}, COM2_BASE, {}},
        {{"--sim", "--sim-log", "/4.log"}, 0, {}},
        {{"--sim", "--sim-log=/4.log", "/3"}, COM3_BASE, {}},
        {{"--sim", "--sim-unpaced", "/3"}, COM3_BASE, {}},
    };
    // The cases are not const because ReadLine needs writable strings to build a char* argv.
    for (Case& c : cases) {
        SCOPED_TRACE(Shown(c.words));
        const Read r = ReadLine(c.words);
        // A fatal check: on an unexpected result the record is not worth comparing, so the test
        // stops here and prints the captured stderr.
        ASSERT_EQ(r.result, COMMAND_LINE_RUN) << r.err;
        EXPECT_EQ(r.options.port, c.port);
        // Built as strings so that the comparison below is by text and a failure prints the words.
        std::vector<std::string> ignored(r.options.ignored.begin(), r.options.ignored.end());
        EXPECT_EQ(ignored, c.ignored);
    }
}

TEST_F(CommandLineTest, OptionsAndTheirValuesFillTheRecord) {
    // Mixes both ways of giving a value and repeats two options: --measure goes from 2.5 to 4 and
    // --dir from work to w2, so the later one has to win whichever form it uses.
    std::vector<std::string> words = {"/2",        "--headless", "--script", "keys.txt",
                                      "--sim",     "--sim-tone", "2000",     "--measure=2.5",
                                      "--dir",     "work",       "--check",  "--sim-unpaced",
                                      "--measure", "4",          "--dir=w2"};
    const Read r = ReadLine(words);
    ASSERT_EQ(r.result, COMMAND_LINE_RUN) << r.err;
    const ProgramOptions& o = r.options;
    EXPECT_EQ(o.port, COM2_BASE);
    EXPECT_TRUE(o.host.headless);
    EXPECT_TRUE(o.host.sim);
    EXPECT_STREQ(o.host.script_path, "keys.txt");
    EXPECT_TRUE(o.check);
    EXPECT_EQ(o.measure_seconds, 4.0); // the last one counts
    EXPECT_STREQ(o.work_dir, "w2");
    // Entry 0 is the program's name, checked separately below, so the copy starts after it. What
    // remains is --sim and the simulator's options with their values in the order given; host
    // options such as --headless must not appear.
    std::vector<std::string> sim(o.sim_args.begin() + 1, o.sim_args.end());
    EXPECT_EQ(sim, (std::vector<std::string>{"--sim", "--sim-tone", "2000", "--sim-unpaced"}));
    EXPECT_STREQ(o.sim_args[0], "orvante");

    // An empty command line shows the defaults: no flags, null paths, zero seconds, and a
    // simulator argument list holding just one entry.
    std::vector<std::string> none = {};
    const Read plain = ReadLine(none);
    ASSERT_EQ(plain.result, COMMAND_LINE_RUN);
    EXPECT_FALSE(plain.options.host.headless || plain.options.host.sim || plain.options.check);
    EXPECT_EQ(plain.options.host.script_path, nullptr);
    EXPECT_EQ(plain.options.work_dir, nullptr);
    EXPECT_EQ(plain.options.measure_seconds, 0.0);
    EXPECT_EQ(plain.options.sim_args.size(), 1u);
}

// A value is a value even when it looks like an option, and --script=FILE names a script as
// --script FILE does.
TEST_F(CommandLineTest, AValueIsNeverReadAsAnOption) {
    struct Case {
        std::vector<std::string> words;
        // Each flag is expected true only where its word stands as an option: --dir --headless
        // leaves headless false, while --script=s.txt --headless sets it, because the value is
        // already complete within the first word.
        bool headless, sim;
        const char *script, *dir;
    } cases[] = {
        {{"--dir", "--headless"}, false, false, nullptr, "--headless"},
        {{"--script", "--sim"}, false, false, "--sim", nullptr},
        {{"--script=s.txt", "--headless"}, true, false, "s.txt", nullptr},
        {{"--sim", "--sim-log", "--headless"}, false, true, nullptr, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(Shown(c.words));
        const Read r = ReadLine(c.words);
        ASSERT_EQ(r.result, COMMAND_LINE_RUN) << r.err;
        EXPECT_EQ(r.options.host.headless, c.headless);
        EXPECT_EQ(r.options.host.sim, c.sim);
        // The paths may be null, and a std::string must not be built from a null pointer, so null
        // becomes an empty string on both sides before the comparison.
        EXPECT_EQ(r.options.host.script_path ? std::string(r.options.host.script_path) : "",
                  c.script ? std::string(c.script) : "");
        EXPECT_EQ(r.options.work_dir ? std::string(r.options.work_dir) : "",
                  c.dir ? std::string(c.dir) : "");
    }
}

TEST_F(CommandLineTest, TheFirstHelpVersionOrErrorDecides) {
    // The ending expected after each of the program's own error messages. The table leaves it out
    // and the loop adds it before comparing.
    const std::string hint = "\nTry 'orvante --help' for the options.\n";
    struct Case {
        // The order of the words matters: --version --bogus is answered without a complaint about
        // --bogus, while --bogus --help is refused and prints the error instead of the usage text.
        std::vector<std::string> words;
        int result;
        const char* err; // stderr without the hint; "" when nothing goes there
        // Only the start of stdout is compared, so the version number and the body of the usage
        // text can change without touching the table. An empty start matches any output.
        const char* out_start;
    } cases[] = {
        {{"--version", "--bogus"}, COMMAND_LINE_ANSWERED, "", "orvante "},
        {{"-h"}, COMMAND_LINE_ANSWERED, "", "usage: orvante"},
        {{"/2", "--help", "--bogus"}, COMMAND_LINE_ANSWERED, "", "usage: orvante"},
        {{"--bogus", "--help"}, COMMAND_LINE_BAD, "orvante: unknown option --bogus", ""},
        {{"--scripted", "/2"}, COMMAND_LINE_BAD, "orvante: unknown option --scripted", ""},
        {{"/3", "--script"}, COMMAND_LINE_BAD, "orvante: option --script needs a value", ""},
        {{"--dir="}, COMMAND_LINE_BAD, "orvante: option --dir needs a value", ""},
        {{"--check=1"}, COMMAND_LINE_BAD, "orvante: unknown option --check=1", ""},
        {{"--measure", "0"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not 0",
         ""},
        {{"--measure=86401"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not 86401",
         ""},
        // Decimal seconds only: strtod's other forms are no number of seconds a user writes.
        {{"--measure", "0x3"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not 0x3",
         ""},
        {{"--measure", "1e2"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not 1e2",
         ""},
        {{"--measure", "inf"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not inf",
         ""},
        {{"--measure", " 3"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not  3",
         ""},
        {{"--measure", "-.5"},
         COMMAND_LINE_BAD,
         "orvante: --measure takes seconds, a number above 0 (at most 86400), not -.5",
         ""},
        {{"--sim", "--sim-model", "999"},
         COMMAND_LINE_BAD,
         nullptr, // the simulator's own reason
         ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(Shown(c.words));
        const Read r = ReadLine(c.words);
        EXPECT_EQ(r.result, c.result);
        if (c.err == nullptr) {
            // rfind with position 0 can match only at the very beginning, which makes it a
            // starts-with test. The prefix is the program's; the wording after it belongs to the
            // simulator and is not fixed here.
            EXPECT_EQ(r.err.rfind("orvante: --sim: ", 0), 0u) << r.err;
        } else {
            // The whole of stderr has to match: the message plus the hint, or nothing at all when
            // err is empty.
            EXPECT_EQ(r.err, c.err[0] ? std::string(c.err) + hint : "");
        }
        EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    }
}

} // namespace
