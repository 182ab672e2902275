// tekscope-sim: the simulated oscilloscope as a program of its own, on a fresh pseudo-terminal
// (whose path it prints) or on a given device, until SIGINT or SIGTERM.
#include "tekscope_sim.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

const char kUsage[] =
    "usage: tekscope-sim [options]\n"
    "  --device PATH        serve this serial device instead of a new pseudo-terminal\n"
    "  --model 210|224      TDS 210 (2 channels, default) or TDS 224 (4 channels)\n"
    "  --tone HZ            frequency of the tone on CH1 (default 1000; 0 for none)\n"
    "  --amplitude V        its peak amplitude (default 0.01)\n"
    "  --harmonics DB,...   2nd, 3rd, ... harmonic in dB below the tone (default 40,48,54,60;\n"
    "                       an empty field leaves one out, 'none' for a pure tone)\n"
    "  --noise V            white noise, rms (default 0.00005)\n"
    "  --offset V           DC offset (default 0)\n"
    "  --seed N             seed of the noise\n"
    "  --unpaced            send at full speed instead of 19200 baud\n"
    "  --fault KIND         silent | bad-id | long-id | bad-header[:N] | short-block[:N] |\n"
    "                       stall[:N] | die[:N]   (N: records answered normally first)\n"
    "  --stall-ms MS        length of the stall fault (default 6000)\n"
    "  --log FILE           write every command line received to FILE\n";

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    SimOptions options;
    if (SimParseArgs(argc, argv, &options) != 0) {
        std::fprintf(stderr, "tekscope-sim: %s\n%s", SimArgError(), kUsage);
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
        const char* what = status == SIM_ERR_LOG ? options.log_path : path;
        std::fprintf(stderr, "tekscope-sim: cannot start on %s: %s\n",
                     status == SIM_ERR_PTY ? "a pseudo-terminal" : what, std::strerror(errno));
        return 1;
    }
    std::printf("tekscope-sim: TDS %d on %s (%s)\n", options.model, path,
                options.unpaced ? "unpaced" : "19200 baud");
    std::printf("run the analyser with: ORVANTE_COM1=%s ./orvante /1\n", path);
    std::fflush(stdout);

    int sig = 0;
    while (sigwait(&stop_signals, &sig) != 0) {
    }
    SimStop();
    return 0;
}
