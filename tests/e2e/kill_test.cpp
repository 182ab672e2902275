// The settings file under SIGKILL: the analyser is killed at 100 moments, random ones over the
// whole run and ones during the end (the instrument's reset sent, the save under way). After
// each, ORVANTE.CFG is the old file or the new one, whole; and whatever the kills left in the
// directory, a later start runs as usual.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/golden_cfg.h"
#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Bytes;
using test_dir::ReadBytes;
using test_dir::WriteBytes;
using Clock = std::chrono::steady_clock;

const Bytes& kOld = golden_cfg::kTriggerMinus50;
const char* const kReset = "ACQUIRE:STATE RUN;:HEADER ON";
// Resolution 5 dB/div through the Y-axis menu, then the exit: the end writes a file that
// differs from the one read at the start.
const char* const kScript = "wait 5\nkey F4\nkey Down\nkey Enter\nkey 5\nkey Enter\nwait 5\n"
                            "key Esc\nkey Y\n";

// One directory of runs; each worker thread has its own. The program is started straight by
// fork and exec, so that SIGKILL reaches it and not a shell or a time limit in between.
struct RunDir {
    test_dir::TempDir temp{"orvante_kill"};
    fs::path dir = temp.path;
    std::vector<std::string> args = {"./orvante", "--headless", "--sim",    "--sim-unpaced",
                                     "--sim-log", "sim.log",    "--script", "s.txt"};
    std::vector<std::string> env = {"ORVANTE_TICK_US=5493", "PATH=/usr/bin:/bin"};

    RunDir() {
        temp.CopyRunDirectory();
        test_dir::WriteText(dir / "s.txt", kScript);
    }
    // Starts the program; its output goes to out.txt. Only async-signal-safe calls after fork.
    pid_t Start() {
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string out = (dir / "out.txt").string(), path = dir.string();
        fs::remove(dir / "sim.log");
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(path.c_str()) != 0) _exit(126);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            execve("./orvante", argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }
    // True once the instrument has been sent its reset: the end has begun.
    bool ResetSent() const {
        std::ifstream in(dir / "sim.log");
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        return last == kReset;
    }
    std::string Output() const { return test_dir::ReadText(dir / "out.txt"); }
    int Leftovers() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            n += name.rfind("ORVANTE.CFG", 0) == 0 && name != "ORVANTE.CFG";
        }
        return n;
    }
};

int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(KillTest, ASettingsFileKilledAtAnyMomentIsTheOldOrTheNew) {
    // A run to its end: how long it takes, how long its end takes once the reset is seen, and
    // the new file it writes.
    RunDir first;
    WriteBytes(first.dir / "ORVANTE.CFG", kOld);
    auto t0 = Clock::now();
    pid_t pid = first.Start();
    ASSERT_GT(pid, 0);
    while (!first.ResetSent() && waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto reset_seen = Clock::now();
    ASSERT_EQ(WaitExit(pid), 0) << first.Output();
    const auto run_time = Clock::now() - t0;
    const long long end_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - reset_seen).count();
    const Bytes fresh = ReadBytes(first.dir / "ORVANTE.CFG");
    ASSERT_EQ(fresh.size(), 24u);
    ASSERT_NE(fresh, kOld);
    EXPECT_EQ(fresh[4], 5); // the resolution chosen in the menu

    constexpr int kWorkers = 4, kKillsEach = 25;
    std::atomic<int> bad{0}, end_old{0}, end_new{0};
    std::vector<std::string> failures[kWorkers];
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++) {
        workers.emplace_back([&, w] {
            RunDir d;
            std::mt19937 random(1234u + w);
            const long long span_us =
                std::chrono::duration_cast<std::chrono::microseconds>(run_time).count() * 11 / 10;
            for (int k = 0; k < kKillsEach; k++) {
                WriteBytes(d.dir / "ORVANTE.CFG", kOld);
                pid_t pid = d.Start();
                if (pid < 0) {
                    failures[w].push_back("fork failed");
                    break;
                }
                // Even kills come at a random moment of the whole run; odd ones once the reset
                // has gone out, at a random moment of the end that follows (the save).
                const bool in_end = k % 2 == 1;
                if (!in_end) {
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % span_us));
                } else {
                    while (!d.ResetSent() && waitpid(pid, nullptr, WNOHANG) == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    std::this_thread::sleep_for(
                        std::chrono::microseconds(random() % (end_us * 12 / 10 + 1)));
                }
                kill(pid, SIGKILL);
                WaitExit(pid);
                Bytes cfg = ReadBytes(d.dir / "ORVANTE.CFG");
                if (in_end) (cfg == kOld ? end_old : end_new)++;
                if (cfg != kOld && cfg != fresh) {
                    bad++;
                    failures[w].push_back("kill " + std::to_string(k) + ": a file of " +
                                          std::to_string(cfg.size()) + " bytes, neither");
                }
            }
            // A later start in the same directory, with whatever the kills left there.
            WriteBytes(d.dir / "ORVANTE.CFG", kOld);
            int left = d.Leftovers();
            int rc = WaitExit(d.Start());
            if (rc != 0 || ReadBytes(d.dir / "ORVANTE.CFG") != fresh ||
                d.Output().find("WARNING") != std::string::npos || d.Leftovers() != left)
                failures[w].push_back("the later start: exit " + std::to_string(rc) + "\n" +
                                      d.Output());
            std::printf("worker %d: %d files left beside ORVANTE.CFG by %d kills\n", w, left,
                        kKillsEach);
        });
    }
    for (std::thread& t : workers)
        t.join();
    for (const auto& f : failures)
        for (const std::string& text : f)
            ADD_FAILURE() << text;
    EXPECT_EQ(bad.load(), 0);
    // Kills in the end fell before the new file was in place and after it.
    std::printf("kills in the end (%lld us long): %d left the old file, %d the new one\n", end_us,
                end_old.load(), end_new.load());
}

} // namespace
