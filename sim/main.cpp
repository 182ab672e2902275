// tekscope-sim: the simulated oscilloscope as a program of its own, on a fresh pseudo-terminal
// (whose path it prints) or on a given device, until SIGINT or SIGTERM.
#include "tekscope_sim.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("usage: tekscope-sim [options]\n"
               "       tekscope-sim --help | --version\n",
               out);
    SimPrintOptions(out, false);
}

// How to start the analyser that sits beside this program: by its name when that directory is
// on the PATH (an installation), as ./orvante from that directory, else by its whole path.
std::string AnalyserCommand() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "orvante";
    exe[n] = 0;
    std::string dir(exe);
    dir.resize(dir.rfind('/'));
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        size_t colon = rest.find(':');
        if (rest.substr(0, colon) == dir) return "orvante";
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) && dir == cwd) return "./orvante";
    return dir + "/orvante";
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            PrintUsage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("tekscope-sim %s\n", ORVANTE_VERSION);
            return 0;
        }
    }
    SimOptions options;
    if (SimParseArgs(argc, argv, &options) != 0) {
        std::fprintf(stderr, "tekscope-sim: %s\n", SimArgError());
        PrintUsage(stderr);
        return 2;
    }
    // The signals are taken here by sigwait; the instrument's thread inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    char path[256];
    int status;
    if (options.device[0]) {
        status = SimStartOnDevice(&options, options.device);
        std::snprintf(path, sizeof path, "%s", options.device);
    } else {
        status = SimStartPty(&options, path, sizeof path);
    }
    if (status != SIM_OK) {
        const char* what = status == SIM_ERR_LOG       ? options.log_path
                           : status == SIM_ERR_RECORDS ? options.records_path
                                                       : path;
        std::fprintf(stderr, "tekscope-sim: cannot start on %s: %s\n",
                     status == SIM_ERR_PTY ? "a pseudo-terminal" : what, std::strerror(errno));
        return 1;
    }
    std::printf("tekscope-sim: TDS %d on %s (%s)\n", options.model, path,
                options.unpaced ? "unpaced" : "19200 baud");
    std::printf("run the analyser with: ORVANTE_COM1=%s %s /1\n", path, AnalyserCommand().c_str());
    std::fflush(stdout);

    int sig = 0;
    while (sigwait(&stop_signals, &sig) != 0) {
    }
    SimStop();
    return 0;
}
