// Start-up and shutdown of the analyser.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

#include "app/integrity.h"
#include "app/settings.h"
#include "dsp/reference.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "ui/graphics.h"
#include "ui/image.h"
#include "ui/mouse.h"

namespace {

bool graphics_open = false;

void LeaveGraphics() {
    if (!graphics_open) return;
    restorecrtmode();
    closegraph();
    graphics_open = false;
}

} // namespace

uint16_t ParsePortSwitches(int argc, char** argv) {
    static const uint16_t bases[4] = {COM1_BASE, COM2_BASE, COM3_BASE, COM4_BASE};
    uint16_t port = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] == '-' && a[1] == '-') {
            // Host options; --script is followed by its file, which is no switch either.
            if (a[2] == 's' && a[3] == 'c' && a[4] == 'r' && a[5] == 'i' && a[6] == 'p' &&
                a[7] == 't' && a[8] == '\0')
                i++;
            continue;
        }
        if (a[0] == '/' && a[1] >= '1' && a[1] <= '4') port = bases[a[1] - '1'];
    }
    return port;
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
    HostStop();
    std::exit(code);
}

// The link start-up joins here: StartLink().
void LinkStartStep() {}

void EnterGraphics() {
    int driver = VGA, mode = VGAHI;
    int result = registerbgidriver(EGAVGA_driver) < 0 ? graphresult() : grOk;
    if (result == grOk) {
        initgraph(&driver, &mode, "");
        result = graphresult();
    }
    if (result != grOk) {
        std::printf("Graphics error: %s\n", grapherrormsg(result));
        CloseLinkStep();
        ReleaseBuffersStep();
        EndProgram(1);
    }
    graphics_open = true;
    SetBorderColour(LIGHTGRAY);
}

// The main screen joins here: BuildMainScreen(), MemoryFailureExit() when it fails.
void MainScreenStep() {}

// The start-up checks and the instrument set-up join here.
void StartUpChecksStep() {}

// The main loop joins here: RunMainLoop(). Until then the program waits for Esc (or the
// window's close) and then ends normally.
void MainLoopStep() {
    for (;;) {
        if (DisplayQuitRequested()) return;
        if (KeyWaiting()) {
            if (KeyRead() == KEY_ESC) return;
        } else {
            Idle();
        }
    }
}

// The model's reset command joins here: SendResetOnExit().
void SendResetStep() {}

// The button pictures are released here: ReleaseMainScreen().
void ReleasePicturesStep() {}

// The spectrum engine's buffers, sample_buffer and trace_y are released here:
// ReleaseLinkBuffers().
void ReleaseBuffersStep() {}

// The serial port is closed here: SerialClose().
void CloseLinkStep() {}

[[noreturn]] void ShutDown() {
    SendResetStep();
    ReleasePicturesStep();
    LeaveGraphics();
    ClearTextScreen();
    ReleaseBuffersStep();
    CloseLinkStep();
    SaveSettings();
    ShowBanner();
    EndProgram(0);
}

[[noreturn]] void MemoryFailureExit() {
    ReleasePicturesStep();
    LeaveGraphics();
    ClearTextScreen();
    ReleaseBuffersStep();
    CloseLinkStep();
    std::printf("ERROR(s):\nInsufficient memory\a\a\a");
    EndProgram(1);
}

int RunProgram(int argc, char** argv) {
    if (HostParseOptions(argc, argv) != 0) return 1;
    settings.com_port_base = ParsePortSwitches(argc, argv);
    if (HostStart() != 0) return 1;

    ShowBanner();
    CheckIntegrity();

    // A port switch writes the defaults with the chosen port at once; otherwise the file is read.
    if (settings.com_port_base != 0)
        SaveSettings();
    else
        LoadSettings();

    BuildReferenceTexts();
    MouseCall(MOUSE_RESET);
    LinkStartStep();
    EnterGraphics();
    MainScreenStep();
    StartUpChecksStep();
    MainLoopStep();
    ShutDown();
}
