// The settings file under SIGKILL: the analyser is killed at 100 moments, random ones over the
// whole run and ones during the end (the instrument's reset sent, the save under way). After
// each, ORVANTE.CFG is the old file or the new one, whole; and whatever the kills left in the
// directory, a later start runs as usual. Documents under SIGKILL: killed at random moments of a
// run of saves, each type leaves only whole documents in DOC (read back by outside tools) and
// nothing else.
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
#include "common/png_probe.h"
#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Bytes;
using test_dir::ReadBytes;
using test_dir::WriteBytes;
using Clock = std::chrono::steady_clock;

const Bytes& old_cfg = golden_cfg::kTriggerMinus50;
const char* const kReset = "ACQ:STATE RUN;:HEAD ON;VERB ON";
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
    // Starts the program; its output goes to the file out. Only async-signal-safe calls after
    // fork.
    pid_t Start(const char* out_name = "out.txt") {
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string out = (dir / out_name).string(), path = dir.string();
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
    WriteBytes(first.dir / "ORVANTE.CFG", old_cfg);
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
    ASSERT_NE(fresh, old_cfg);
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
                WriteBytes(d.dir / "ORVANTE.CFG", old_cfg);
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
                if (in_end) (cfg == old_cfg ? end_old : end_new)++;
                if (cfg != old_cfg && cfg != fresh) {
                    bad++;
                    failures[w].push_back("kill " + std::to_string(k) + ": a file of " +
                                          std::to_string(cfg.size()) + " bytes, neither");
                }
            }
            // A later start in the same directory, with whatever the kills left there.
            WriteBytes(d.dir / "ORVANTE.CFG", old_cfg);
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

// A run of saves of one document type: the type chosen in the menu (which saves the first),
// then more saves, then the exit.
std::string SavesScript(int type, int saves) {
    std::string script =
        "wait 5\nkey F8\nkey Down\nkey Enter\nkey " + std::to_string(type + 1) + "\nkey Enter\n";
    for (int i = 1; i < saves; i++)
        script += "key F8\nkey Enter\n";
    return script + "key Esc\nkey Y\n";
}

// True while the program has a file of DOC open (a document being written, named or not yet).
bool WritingDocument(pid_t pid) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(e.path(), link_ec).string();
        if (target.find("/DOC/") != std::string::npos) return true;
    }
    return false;
}

int DocCount(const fs::path& doc) {
    if (!fs::is_directory(doc)) return 0;
    return static_cast<int>(std::distance(fs::directory_iterator(doc), fs::directory_iterator()));
}

// What is wrong with the documents in DOC, "" when each is a whole document of its type and
// nothing else is there. PCX through netpbm, CSV through Python's csv module, PNG through libpng;
// a plot is whole when it ends with its last statement.
std::string CheckDocuments(const fs::path& doc, const std::string& ext) {
    std::string problems;
    std::vector<fs::path> csvs;
    for (const auto& e : fs::directory_iterator(doc)) {
        const std::string name = e.path().filename().string();
        if (name.size() != 12 || name.rfind("FFT_", 0) != 0 || name.substr(9) != ext) {
            problems += " stray file " + name;
            continue;
        }
        const std::string path = e.path().string();
        if (ext == "PLT") {
            const std::string text = test_dir::ReadText(e.path());
            if (text.rfind("in;", 0) != 0 || text.size() < 5 ||
                text.substr(text.size() - 5) != "sp0;\n")
                problems += " cut plot " + name;
        } else if (ext == "PCX") {
            if (std::system(("pcxtoppm '" + path + "' >/dev/null 2>&1").c_str()) != 0)
                problems += " bad image " + name;
        } else if (ext == "PNG") {
            png_probe::Picture p;
            if (!png_probe::Read(path, &p) || p.width != 640 || p.height != 480)
                problems += " bad picture " + name;
        } else {
            csvs.push_back(e.path());
        }
    }
    if (!csvs.empty()) {
        // 512 rows of three numbers after the comments and the column names.
        std::string command =
            "python3 -c 'import csv,sys\nfor f in sys.argv[1:]:\n rows=[r for r in "
            "csv.reader(open(f)) if r and not r[0].startswith(\"#\")]\n assert len(rows)==513 "
            "and all(len(r)==3 and [float(x) for x in r] for r in rows[1:]), f\n'";
        for (const fs::path& f : csvs)
            command += " '" + f.string() + "'";
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) problems += " bad data file";
    }
    return problems;
}

TEST(KillTest, ADocumentKilledWhileSavedIsWholeOrAbsent) {
    // ORVANTE_DOC_KILLS sets the kills per type (50 by default).
    if (std::system("command -v pcxtoppm >/dev/null && command -v python3 >/dev/null") != 0)
        GTEST_SKIP() << "pcxtoppm or python3 is not installed";
    const char* env = std::getenv("ORVANTE_DOC_KILLS");
    const int kills = env ? std::atoi(env) : 50;
    constexpr int kWorkers = 4, kSaves = 8;
    struct Type {
        int code;
        const char* ext;
    } types[] = {{0, "PLT"}, {4, "PCX"}, {5, "CSV"}, {6, "PNG"}};
    for (const Type& type : types) {
        SCOPED_TRACE(type.ext);
        // A run to its end: how long the saves take from the first document on.
        RunDir first;
        test_dir::WriteText(first.dir / "s.txt", SavesScript(type.code, kSaves));
        fs::remove_all(first.dir / "DOC");
        pid_t pid = first.Start();
        ASSERT_GT(pid, 0);
        while (DocCount(first.dir / "DOC") == 0 && waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto first_doc = Clock::now();
        ASSERT_EQ(WaitExit(pid), 0) << first.Output();
        const long long saves_us =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - first_doc).count();
        ASSERT_EQ(DocCount(first.dir / "DOC"), kSaves) << first.Output();
        ASSERT_EQ(CheckDocuments(first.dir / "DOC", type.ext), "");

        std::atomic<int> documents{0}, mid_write{0};
        std::vector<std::string> failures[kWorkers];
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; w++) {
            workers.emplace_back([&, w] {
                RunDir d;
                test_dir::WriteText(d.dir / "s.txt", SavesScript(type.code, kSaves));
                std::mt19937 random(99u + w + type.code);
                for (int k = w; k < kills; k += kWorkers) {
                    fs::remove_all(d.dir / "DOC");
                    fs::create_directory(d.dir / "DOC");
                    pid_t pid = d.Start();
                    if (pid < 0) {
                        failures[w].push_back("fork failed");
                        break;
                    }
                    // Even kills at a random moment of the saves; odd ones while a document
                    // is being written, up to 3 ms after its file was seen open.
                    while (DocCount(d.dir / "DOC") == 0 && waitpid(pid, nullptr, WNOHANG) == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    if (k % 2 == 0) {
                        std::this_thread::sleep_for(
                            std::chrono::microseconds(random() % (saves_us + 1)));
                    } else {
                        // Looked for every 50 us rather than at full speed: four workers
                        // spinning would take the processors from the programs they watch,
                        // which on a loaded machine (and under the sanitizer) slowed each
                        // run many times over. A write lasts far longer than the pause.
                        while (!WritingDocument(pid) && waitpid(pid, nullptr, WNOHANG) == 0)
                            std::this_thread::sleep_for(std::chrono::microseconds(50));
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                    }
                    mid_write += WritingDocument(pid);
                    kill(pid, SIGKILL);
                    WaitExit(pid);
                    documents += DocCount(d.dir / "DOC");
                    const std::string problems = CheckDocuments(d.dir / "DOC", type.ext);
                    if (!problems.empty())
                        failures[w].push_back("kill " + std::to_string(k) + ":" + problems);
                }
                for (const auto& e : fs::directory_iterator(d.dir)) {
                    const std::string name = e.path().filename().string();
                    if (name.find("FFT_") != std::string::npos ||
                        name.rfind("ORVANTE.CFG.", 0) == 0)
                        failures[w].push_back("left in the working directory: " + name);
                }
            });
        }
        for (std::thread& t : workers)
            t.join();
        for (const auto& f : failures)
            for (const std::string& text : f)
                ADD_FAILURE() << text;
        std::printf("%s: %d kills during %lld us of saves (%d while a document was being "
                    "written) left %d whole documents\n",
                    type.ext, kills, saves_us, mid_write.load(), documents.load());
    }
}

TEST(KillTest, OneAnalyserPerDirectoryAndAKilledOneHoldsItNoLonger) {
    RunDir d;
    test_dir::WriteText(d.dir / "s.txt", "wait 100000\n"); // runs until it is killed
    pid_t first = d.Start();
    ASSERT_GT(first, 0);
    // Running once the instrument has been asked for a record.
    auto running = [&] {
        std::ifstream in(d.dir / "sim.log");
        for (std::string line; std::getline(in, line);)
            if (line == "CURVE?") return true;
        return false;
    };
    while (!running() && waitpid(first, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A second one in the same directory is refused at once, with exit code 1, and touches no
    // file of the first.
    test_dir::WriteBytes(d.dir / "ORVANTE.CFG", old_cfg);
    test_dir::WriteText(d.dir / "s.txt", "wait 5\nkey Esc\nkey Y\n");
    pid_t second = d.Start("second.txt");
    EXPECT_EQ(WaitExit(second), 1);
    const std::string refusal = test_dir::ReadText(d.dir / "second.txt");
    EXPECT_NE(refusal.find("Another Orvante is working in " + fs::canonical(d.dir).string() +
                           ".\nOnly one can work in a directory at a time: end the other one, or "
                           "name another directory with --dir DIR.\n"),
              std::string::npos)
        << refusal;
    EXPECT_EQ(ReadBytes(d.dir / "ORVANTE.CFG"), old_cfg);
    EXPECT_EQ(refusal.find("WARNING"), std::string::npos) << refusal;
    // Killed, the first holds the directory no longer: a new one runs to its normal end.
    kill(first, SIGKILL);
    WaitExit(first);
    pid_t third = d.Start("third.txt");
    EXPECT_EQ(WaitExit(third), 0) << test_dir::ReadText(d.dir / "third.txt");
    EXPECT_TRUE(d.ResetSent());
}

} // namespace
