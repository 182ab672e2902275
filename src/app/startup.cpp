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

namespace {

// Opens the 640 x 480 graphics mode; on failure says why on the console and returns false.
bool OpenGraphics() {
    if (graphics_open) return true;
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
        return false;
    }
    graphics_open = true;
    SetBorderColour(LIGHTGRAY);
    return true;
}

// A window run started without a terminal (from a desktop menu): a failed start's report would
// go where no one reads it, so it is shown in the window.
bool StartFailureInWindow(const ProgramOptions& options) {
    return DisplaySelected() == DISPLAY_WINDOW && options.host.script_path == nullptr &&
           options.measure_seconds <= 0.0 && !HostStdoutIsTerminal();
}

// The start-up report as the box's lines: bells dropped, tabs as spaces, long lines wrapped at
// a space to the box's 75 columns. The number of lines.
constexpr int REPORT_COLUMNS = 75;
constexpr int REPORT_MAX_LINES = TEXT_BOX_MAX_LINES - 2;
int ReportLines(uint16_t errors, const char* driver_name, char (*lines)[REPORT_COLUMNS + 1]) {
    FILE* f = std::tmpfile();
    if (!f) return 0;
    WriteStartupReport(f, errors, driver_name);
    std::rewind(f);
    int count = 0, column = 0, last_space = -1;
    auto end_line = [&] {
        lines[count][column] = 0;
        count++;
        column = 0;
        last_space = -1;
    };
    for (int c; count < REPORT_MAX_LINES && (c = std::fgetc(f)) != EOF;) {
        if (c == '\a' || c == '\r') continue;
        if (c == '\n') {
            end_line();
            continue;
        }
        if (c == '\t') c = ' ';
        if (c < 0x20 || c > 0x7E) c = '?';
        if (column == REPORT_COLUMNS) {
            // Wrapped at the last space, the rest carried to the next line.
            char* line = lines[count];
            int keep = last_space > 0 ? last_space : REPORT_COLUMNS;
            int carry = REPORT_COLUMNS - keep - (last_space > 0 ? 1 : 0);
            char rest[REPORT_COLUMNS + 1];
            std::memcpy(rest, line + REPORT_COLUMNS - carry, static_cast<size_t>(carry));
            column = keep;
            end_line();
            if (count == REPORT_MAX_LINES) break;
            std::memcpy(lines[count], rest, static_cast<size_t>(carry));
            column = carry;
        }
        if (c == ' ') last_space = column;
        lines[count][column++] = static_cast<char>(c);
    }
    if (column > 0 && count < REPORT_MAX_LINES) end_line();
    std::fclose(f);
    return count;
}

constexpr EventCode CHOICE_RETRY = EventForChar('T');
constexpr EventCode CHOICE_SIM = EventForChar('S');
constexpr EventCode CHOICE_QUIT = EventForChar('Q');

// The report in a box with its choices; the chosen one's event value.
int16_t AskAfterFailedStart(uint16_t errors, const char* driver_name) {
    static char text[REPORT_MAX_LINES][REPORT_COLUMNS + 1];
    const char* lines[TEXT_BOX_MAX_LINES];
    int n = ReportLines(errors, driver_name, text);
    for (int i = 0; i < n; i++)
        lines[i] = text[i];
    lines[n++] = "";
    lines[n++] = "[T] try again, [S] start with the simulated instrument, [Q] quit";
    Button choices[3] = {{0, 0, BUTTON_32X32, 0, CHOICE_RETRY, nullptr, "T"},
                         {32, 0, BUTTON_32X32, 0, CHOICE_SIM, nullptr, "S"},
                         {64, 0, BUTTON_32X32, 0, CHOICE_QUIT, nullptr, "Q"}};
    return ShowTextBox(BOX_CENTRE_X, BOX_CENTRE_Y, "THE INSTRUMENT COULD NOT BE STARTED", lines, n,
                       {choices, 3});
}

} // namespace

void StartLink(Spectrum* spectrum, ProgramOptions* options) {
    for (;;) {
        char driver_name[13];
        uint16_t errors = OpenLink(spectrum, driver_name);
        if (errors == 0) return;
        // An end signal cut the identification short: that, not a missing instrument, is the
        // reason.
        if (HostEndRequested()) {
            std::printf("The start was ended by a signal before the instrument had answered.\n");
            EndProgram(1);
        }
        WriteStartupReport(stdout, errors, driver_name);
        if (!StartFailureInWindow(*options) || !OpenGraphics()) EndProgram(1);
        const int16_t chosen = AskAfterFailedStart(errors, driver_name);
        if (chosen == EventValue(CHOICE_SIM) && !options->host.sim) {
            // As --sim on the command line: the simulator takes its own options only after it.
            static char sim_word[] = "--sim";
            options->host.sim = true;
            options->sim_args.insert(options->sim_args.begin() + 1, sim_word);
            SimulatorStep(*options);
        } else if (chosen != EventValue(CHOICE_RETRY) && chosen != EventValue(CHOICE_SIM)) {
            EndProgram(1); // brings the host down before the exit
        }
        std::printf("Starting again%s.\n",
                    options->host.sim ? " with the simulated instrument" : "");
    }
}

void EnterGraphics(Spectrum* spectrum) {
    if (OpenGraphics()) return;
    SendResetStep(); // the instrument has had its set-up
    CloseLinkStep();
    ReleaseBuffersStep(spectrum);
    EndProgram(1);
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
    StartLink(&run_spectrum, &options);
    if (!options.host.sim) RememberPortDevice(options.port_device);
    EnterGraphics(&run_spectrum);
    MainScreenStep(&run_spectrum);
    StartUpChecksStep(&run_spectrum);
    MainLoopStep(&run_spectrum);
    ShutDown(&run_spectrum);
}
