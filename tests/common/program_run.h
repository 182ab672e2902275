// The real program end to end: started through the shell in a directory of the test's own, and
// what it leaves behind (exit code, output, ORVANTE.CFG, the simulated instrument's command log).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "common/png_probe.h"
#include "common/temp_dir.h"

namespace program_run {

namespace fs = std::filesystem;
using test_dir::Bytes;
using test_dir::Join;

// One run of a program.
struct Launch {
    fs::path where;            // its current directory
    fs::path files;            // where run.sh, out.txt, err.txt, rc.txt and pid.txt go
    std::string environment;   // "NAME=value ..." or "-u NAME ..." for env
    std::string command;       // the program and its arguments
    bool errors_apart = false; // standard error into err.txt instead of out.txt
    int limit_seconds = 60;    // the time limit, there against a hang
};

// The time limit of a test's run: there only against a hang, so far beyond the longest working
// run (seconds; ThreadSanitizer on a loaded machine makes a run many times slower) that no slow
// run reaches it. Each test waits for what it needs, never for a set time; ctest's own limit
// comes after this one.
constexpr int kHangLimitSeconds = 200;

// Waits until the file exists; false when it has not come within the limit. What the program
// writes for a test to wait for (screenshots, the exit code) is written under another name and
// renamed, so what exists is whole.
inline bool WaitForFile(const fs::path& path, int limit_seconds = 65) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The shell command that runs it, to its end or in the background: the run's exit code goes
// into rc.txt once it has ended, 124 when the time limit ended it. The shell file it writes
// notes its process number in pid.txt, which the time limit then takes over, for Signal.
inline std::string ShellCommand(const Launch& l) {
    fs::remove(l.files / "rc.txt");
    fs::remove(l.files / "pid.txt");
    const std::string files = Join({"'", l.files.string(), "/"});
    test_dir::WriteText(
        l.files / "run.sh",
        Join({"echo $$ >", files, "pid.txt'\nexec env ", l.environment, " timeout --foreground ",
              std::to_string(l.limit_seconds), " ", l.command, " >", files, "out.txt' ",
              l.errors_apart ? Join({"2>", files, "err.txt'"}) : "2>&1", " </dev/null\n"}));
    return Join({"cd '", l.where.string(), "' && sh ", files, "run.sh'; echo $? >", files,
                 "rc.tmp' && mv ", files, "rc.tmp' ", files, "rc.txt'"});
}

// The exit code of the last run with its files there, once it has ended; -1 when it did not end
// in time.
inline int ExitCode(const fs::path& files, int limit_seconds = 65) {
    if (!WaitForFile(files / "rc.txt", limit_seconds)) return -1;
    int rc = -1;
    std::ifstream(files / "rc.txt") >> rc;
    return rc;
}

// Runs it to its end; its exit code.
inline int Run(const Launch& l) {
    std::system(ShellCommand(l).c_str());
    return ExitCode(l.files, l.limit_seconds + 5);
}

// Starts it and returns at once.
inline void Start(const Launch& l) {
    std::system(Join({"(", ShellCommand(l), ") &"}).c_str());
}

// Sends a signal to a started run. The time limit (in the foreground, so that a signal reaches
// the program once) hands SIGTERM, SIGINT and SIGHUP on to the program; SIGALRM it takes for the
// limit reached, and ends the run with exit code 124.
inline void Signal(const fs::path& files, int sig) {
    ASSERT_TRUE(WaitForFile(files / "pid.txt"));
    pid_t pid = 0;
    std::ifstream(files / "pid.txt") >> pid;
    ASSERT_GT(pid, 0);
    kill(pid, sig);
}

// The sealed program in a directory of the test's own with everything of the run directory
// beside it, run there as `program args --script s.txt`.
class ProgramTest : public ::testing::Test {
  protected:
    test_dir::TempDir dir{"orvante_e2e"};
    std::string environment;               // for the next runs, as in Launch
    bool errors_apart = false;             // as in Launch
    int limit_seconds = kHangLimitSeconds; // as in Launch

    void SetUp() override { dir.CopyRunDirectory(); }
    // A run a failed test left going is ended before its directory goes.
    void TearDown() override {
        if (fs::exists(dir / "pid.txt") && !fs::exists(dir / "rc.txt")) {
            Stop();
            ExitCode();
        }
    }

    // Runs the program with the script (none: the program takes no --script) to its end; its
    // exit code.
    int RunProgram(const std::string& args, const std::optional<std::string>& script,
                   const std::string& program = "./orvante") {
        return program_run::Run(Prepare(args, script, program));
    }
    // Starts the program and returns at once; WaitFor, Signal, Stop and ExitCode follow it.
    void StartProgram(const std::string& args, const std::optional<std::string>& script,
                      const std::string& program = "./orvante") {
        program_run::Start(Prepare(args, script, program));
    }
    // The same headless against the simulated instrument with the options, which logs the
    // commands it receives in sim.log.
    int Run(const std::string& options, const std::string& script) {
        return RunProgram(HeadlessSim(options), script);
    }
    void Start(const std::string& options, const std::string& script) {
        StartProgram(HeadlessSim(options), script);
    }
    bool WaitFor(const std::string& name) { return WaitForFile(dir / name, limit_seconds + 5); }
    // Ends a started run as if its time limit were up (exit code 124).
    void Stop() { program_run::Signal(dir.path, SIGALRM); }
    void Signal(int sig) { program_run::Signal(dir.path, sig); }
    int ExitCode() { return program_run::ExitCode(dir.path, limit_seconds + 5); }

    std::string Output() const { return test_dir::ReadText(dir / "out.txt"); }
    Bytes Cfg() const { return test_dir::ReadBytes(dir / "ORVANTE.CFG"); }

    // The simulated instrument's command log (--sim-log sim.log), one command a line.
    std::vector<std::string> SimLog() const {
        std::vector<std::string> lines;
        std::ifstream in(dir / "sim.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Every waveform record the simulated instrument sent (--sim-records FILE), in counts, in
    // the order sent.
    std::vector<std::vector<double>> SimRecords(const std::string& file) const {
        std::vector<std::vector<double>> records;
        std::ifstream rec(dir / file);
        for (std::string l; std::getline(rec, l);) {
            std::istringstream values(l);
            std::vector<double> x;
            for (double v; values >> v;)
                x.push_back(v);
            records.push_back(x);
        }
        return records;
    }
    // How many waveform records the program has asked for so far.
    int DataRequests() const {
        int n = 0;
        for (const std::string& line : SimLog())
            n += line == "CURVE?";
        return n;
    }

    // A screenshot of the run.
    png_probe::Picture Shot(const std::string& name) const {
        png_probe::Picture p;
        EXPECT_TRUE(png_probe::Read((dir / name).string(), &p)) << name << "\n" << Output();
        return p;
    }

  private:
    static std::string HeadlessSim(const std::string& options) {
        return Join({"--headless --sim ", options, " --sim-log sim.log"});
    }
    Launch Prepare(const std::string& args, const std::optional<std::string>& script,
                   const std::string& program) {
        if (script) test_dir::WriteText(dir / "s.txt", *script);
        return {dir.path,     dir.path,
                environment,  Join({program, " ", args, script ? " --script s.txt" : ""}),
                errors_apart, limit_seconds};
    }
};

} // namespace program_run
