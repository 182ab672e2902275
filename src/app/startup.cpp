// Start-up and shutdown of the analyser.
#include "app/startup.h"

#include "platform/end_signals.h"
#include "screen/analyst_readout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/command_line.h"
#include "app/integrity.h"
#include "app/link_check.h"
#include "app/link_startup.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/measure_stream.h"
#include "app/port_file.h"
#include "app/port_scan.h"
#include "app/remote_server.h"
#include "app/settings_file.h"
#include "app/work_dir.h"
#include "doc/measure_report.h"
#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/reference.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/result_output.h"
#include "screen/analyser_display.h"
#include "screen/analyst_readout.h"
#include "screen/level_checks.h"
#include "screen/measure_readout.h"
#include "screen/scope_settings.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

namespace {

bool graphics_open = false;
bool sim_running = false;
int end_code = 0; // the exit code of the normal end
// The run's spectrum: every record goes into it, every display and document comes from it.
Spectrum run_spectrum;

void LeaveGraphics() {
    if (!graphics_open) return;
    restorecrtmode();
    closegraph();
    graphics_open = false;
}

} // namespace

void ReportIgnoredArguments(const ProgramOptions& options) {
    for (const char* word : options.ignored)
        std::printf("Ignored %s: the port switches are /1 to /4%s.\n", word,
                    options.port != 0 ? "" : "; the port saved in ORVANTE.CFG is used");
}

void ClearTextScreen() {
    if (HostStdoutIsTerminal()) std::printf("\x1b[2J\x1b[H");
    std::fflush(stdout);
}

void ShowBanner() {
    ClearTextScreen();
    std::printf("ORVANTE  REV. 1.2\n"
                "Spectrum analyser for TekScope-family digital storage oscilloscopes\n"
                "1024-point FFT of the waveform records read over the serial line\n\n");
    std::fflush(stdout);
}

[[noreturn]] void EndProgram(int code) {
    LeaveGraphics();
    std::fflush(stdout);
    StopMeasureStream();
    if (sim_running && sim_hooks.stop) sim_hooks.stop();
    HostStop();
    std::exit(code);
}

void SimulatorStep(const ProgramOptions& options) {
    if (!options.host.sim) return;
    if (!sim_hooks.start) {
        std::printf("This build has no simulated instrument (--sim).\n");
        EndProgram(1);
    }
    char path[256];
    std::vector<char*> args = options.sim_args;
    int status = sim_hooks.start(static_cast<int>(args.size()), args.data(), path, sizeof path);
    if (status == 1) return;
    if (status != 0) {
        std::printf("The simulated instrument could not be started.\n");
        EndProgram(1);
    }
    sim_running = true;
    int com = ComPortNumber(settings.com_port_base);
    HostRouteComPort(com != 0 ? com : 1, path);
    std::printf("Simulated instrument on %s\n", path);
}

void StartLink(Spectrum* spectrum) {
    char driver_name[13];
    uint16_t errors = OpenLink(spectrum, driver_name);
    if (errors == 0) return;
    // An end signal cut the identification short: that, not a missing instrument, is the reason.
    if (HostEndRequested()) {
        std::printf("The start was ended by a signal before the instrument had answered.\n");
        EndProgram(1);
    }
    WriteStartupReport(stdout, errors, driver_name);
    EndProgram(1); // brings the host down before the exit
}

void EnterGraphics(Spectrum* spectrum) {
    int driver = VGA, mode = VGAHI;
    int result = registerbgidriver(EGAVGA_driver) < 0 ? graphresult() : grOk;
    if (result == grOk) {
        initgraph(&driver, &mode, "");
        result = graphresult();
    }
    if (result != grOk) {
        std::printf("Graphics error: %s\n", grapherrormsg(result));
        // The window's own reason, and the way to run without one.
        if (DisplaySelected() == DISPLAY_WINDOW)
            std::printf("No window: %s. Start with --headless to run without one.\n",
                        DisplayError()[0] ? DisplayError() : "the video system did not start");
        SendResetStep(); // the instrument has had its set-up
        CloseLinkStep();
        ReleaseBuffersStep(spectrum);
        EndProgram(1);
    }
    graphics_open = true;
    SetBorderColour(LIGHTGRAY);
}

void MainScreenStep(Spectrum* spectrum) {
    if (BuildMainScreen(spectrum) != 0) MemoryFailureExit(spectrum);
}

void StartUpChecksStep(Spectrum* spectrum) {
    if (settings.span_index >= scope_driver.span_count)
        settings.span_index = static_cast<uint8_t>(scope_driver.span_count - 1);
    DrawSpectrum(*spectrum, 0);
    if (mouse_state.irq_line == serial_port.serial_irq) {
        ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, "MOUSE IRQ is the same of COM port....",
                    "MOUSE disabled. Press Esc to continue.");
        MouseCall(MOUSE_HIDE);
    }
    if (ApplyNormalisation(spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())) != 0)
        ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN,
                    "Frequency response normalization file not found.", "Press Esc to continue.");
    ApplyScopeSettings(spectrum, SCOPE_ALL);
    RemindTerminator(TERMINATOR_AT_STARTUP);
    CheckOverload();
}

void MainLoopStep(Spectrum* spectrum) {
    if (RunMainLoop(spectrum) == LOOP_LINK_LOST)
        end_code = EXIT_LINK_LOST;
    else if (DisplayLost())
        end_code = EXIT_DISPLAY_LOST;
}

void SendResetStep() {
    SendResetOnExit();
}

void ReleasePicturesStep() {
    ReleaseMainScreen();
}

void ReleaseBuffersStep(Spectrum* spectrum) {
    ReleaseLinkBuffers(spectrum);
}

void CloseLinkStep() {
    SerialClose();
}

[[noreturn]] void ShutDown(Spectrum* spectrum) {
    SendResetStep();
    ReleasePicturesStep();
    LeaveGraphics();
    ClearTextScreen();
    ReleaseBuffersStep(spectrum);
    CloseLinkStep();
    // The banner clears the screen, so a failed save is reported after it, where the user can
    // still read it once the program has ended.
    bool saved = StoreSettings() == 0;
    ShowBanner();
    if (end_code == EXIT_DISPLAY_LOST)
        std::printf("The window's display went away (the X server ended or the session dropped): "
                    "the run ended through its normal end.\n");
    if (!saved) PrintSaveError();
    if (end_code == 0 && HostOutputFailed()) end_code = EXIT_OUTPUT_FAILED;
    if (end_code == 0 && MeasureRunMaskFailed()) end_code = EXIT_MASK_FAILED;
    EndProgram(saved ? end_code : EXIT_SETTINGS_NOT_SAVED);
}

[[noreturn]] void MemoryFailureExit(Spectrum* spectrum) {
    SendResetStep(); // the instrument has had its set-up
    ReleasePicturesStep();
    LeaveGraphics();
    ClearTextScreen();
    ReleaseBuffersStep(spectrum);
    CloseLinkStep();
    std::printf("ERROR(s):\nInsufficient memory\a\a\a");
    EndProgram(1);
}

int RunProgram(int argc, char** argv) {
    // Each console report is out as soon as its line is complete, also into a pipe or a file,
    // so a log of a run that hangs or is killed shows how far it came.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // --help, --version and a bad command line end here, before anything is read or written.
    ProgramOptions options;
    switch (ReadCommandLine(argc, argv, &options)) {
    case COMMAND_LINE_RUN:
        break;
    case COMMAND_LINE_ANSWERED:
        return 0;
    default:
        return EXIT_USAGE;
    }
    if (options.host.script_path && HostLoadScript(options.host.script_path) != 0) return 1;
    // A production test must not run without its mask: a mask that cannot be read ends here.
    if (options.mask_path != nullptr) {
        char why[160];
        if (LoadMask(options.mask_path, why, sizeof why) != MASK_OK) {
            std::fprintf(stderr, "orvante: mask %s\n", why);
            return 1;
        }
    }
    // --measure answers with one line on the standard output; the console goes to stderr.
    ArmReconnect(options.reconnect);
    if (options.measure_seconds > 0.0) {
        HostConsoleToStderr();
        ArmMeasureRun(options.measure_seconds);
        SetBoxesUnattended(options.host.script_path == nullptr);
    }
    if (!options.check && !options.scan && StartMeasureStream(options) != 0) return 1;
    HostSetReportSource([] { return MeasureReportLine(run_spectrum); });
    // A report (a script's event, the --measure line) takes the sine fit's figures, averaged
    // over the records before it: the fit runs from the start in such a run.
    if (options.host.script_path != nullptr || options.measure_seconds > 0.0)
        SetFitWanted(FIT_WANTED_REPORT, true);
    HostSetRecordCountSource([] { return run_spectrum.records_processed; });
    HostSetSettledSource(MainLoopSettled);
    settings.com_port_base = options.port;
    if (HostStart(options.host) != 0) return 1;

    ShowBanner();
    ReportIgnoredArguments(options);
    if (CheckIntegrity() != 0) EndProgram(1);
    if (EnterWorkDir(options.work_dir) != 0) EndProgram(1);
    if (ClaimWorkDir() != 0) EndProgram(1);

    // A port switch writes the defaults with the chosen port at once; otherwise the file is read.
    // The link check only uses the port, and writes nothing.
    if (settings.com_port_base == 0)
        LoadSettings();
    else if (!options.check && !options.scan)
        SaveSettings();

    // The devices the user named for the COM ports, and --port's for this run.
    ApplyPortFile(options.port_device);
    if (options.scan) EndProgram(RunPortScan(options));

    BuildReferenceTexts(settings.ref_unit);
    MouseCall(MOUSE_RESET);
    SimulatorStep(options);
    if (options.check) EndProgram(RunLinkCheck());
    // Before the instrument is touched, so an address that cannot be listened on ends the start
    // with nothing sent.
    if (options.server && StartRemoteServer(options.server) != 0) EndProgram(1);
    StartLink(&run_spectrum);
    if (!options.host.sim) RememberPortDevice(options.port_device);
    EnterGraphics(&run_spectrum);
    MainScreenStep(&run_spectrum);
    StartUpChecksStep(&run_spectrum);
    MainLoopStep(&run_spectrum);
    ShutDown(&run_spectrum);
}
