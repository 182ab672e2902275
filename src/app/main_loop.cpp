// The work of the main loop's passes: cursor steps, the stop and start command, the exit
// question, the commands and the processing of a new record. The pass itself, which
// also talks to the instrument, is in main_loop_pass.cpp.
#include "app/main_loop.h"

#include <cstdlib>

#include "app/main_screen.h"
#include "app/measure_stream.h"
#include "app/trace_menu.h"
#include "doc/document.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/traces.h"
#include "link/dialogue.h"
#include "screen/analyser_display.h"
#include "screen/analyst_readout.h"
#include "screen/axis_menus.h"
#include "screen/help_box.h"
#include "screen/measure_readout.h"
#include "screen/setup_menu.h"
#include "screen/waterfall.h"
#include "state/settings.h"
#include "ui/button_poller.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/screen_note.h"

namespace {

constexpr EventCode CHOICE_YES = EventForChar('Y');
constexpr EventCode CHOICE_NO = EventForChar('N');
constexpr EventCode EVENT_HELP = EventForChar('?');
// StepCursor tests for equality with this limit, so it must be a value that doubling from 1
// reaches; otherwise the step would grow past it.
constexpr int16_t MAX_CURSOR_STEP = 16;

// The two choices of the exit question.
Button exit_choices[2] = {
    {0, 0, BUTTON_32X32, 0, CHOICE_YES, exit_choices[0].label, "Y"},
    {32, 0, BUTTON_32X32, 0, CHOICE_NO, exit_choices[1].label, "N"},
};

// With cursors on peaks, both cursor lines sit on the bins of their peak-table entries.
void PlaceCursorsOnPeaks(const Spectrum& spectrum) {
    loop.cursor1_line = spectrum.peak_table[loop.cursor1_peak].bin;
    loop.cursor2_line = spectrum.peak_table[loop.cursor2_peak].bin;
}

} // namespace

bool IsCursorStep(EventCode code) {
    return code == EVENT_LEFT || code == EVENT_RIGHT;
}

EventCode PassKey(EventCode result, EventCode pressed_code) {
    // Nothing completed in this pass: a Left or Right button still held down gives a step each
    // pass, while any other pressed code waits for its completion.
    if (result == EVENT_NONE) return IsCursorStep(pressed_code) ? pressed_code : EVENT_NONE;
    if (IsCursorStep(result)) return EVENT_NONE; // the press already made its steps
    return result;
}

void StepCursor(Spectrum* spectrum, EventCode key) {
    const bool left = key == EVENT_LEFT;
    if (settings.cursor_on_peaks) {
        uint8_t& peak = loop.active_cursor ? loop.cursor2_peak : loop.cursor1_peak;
        if (left) {
            // The index stops at both ends of the table: with 3 peaks, 2 stays 2 because 2 + 1 < 3
            // is false, and with no peaks 0 stays 0.
            if (peak != 0) --peak;
        } else if (peak + 1 < spectrum->peak_count) {
            ++peak;
        }
        PlaceCursorsOnPeaks(*spectrum);
        // THD is measured from the two cursors' peaks, so a moved cursor needs a new measurement
        // before the redraw below shows it.
        if (settings.thd_enabled && settings.peaks_enabled)
            MeasureThd(spectrum, loop.cursor1_peak, loop.cursor2_peak);
        RestartCursorStep();
    } else {
        int16_t& line = loop.active_cursor ? loop.cursor2_line : loop.cursor1_line;
        int next = left ? line - loop.cursor_step : line + loop.cursor_step;
        line = static_cast<int16_t>(next < 0 ? 0 : (next > 511 ? 511 : next));
        // After a restart, steps 1 to 4 move one line each, 5 to 8 two lines, and from step 17 on
        // 16 lines. MainLoopPass restarts the count on a pass where the cursor hold-off is no
        // longer running, so only steps in quick succession grow.
        if (--loop.step_countdown == 0) {
            loop.step_countdown = 4;
            if (loop.cursor_step != MAX_CURSOR_STEP)
                loop.cursor_step = static_cast<uint8_t>(loop.cursor_step * 2);
        }
    }
    DrawSpectrum(*spectrum, 1);
}

void PlaceCursorAtClick(Spectrum* spectrum, int16_t x) {
    const int line = x < grid_x0 ? 0 : (x > grid_x0 + 511 ? 511 : x - grid_x0);
    if (settings.cursor_on_peaks) {
        // Without peaks there is nothing to move to: the cursor stays and no redraw is needed.
        if (spectrum->peak_count == 0) return;
        int nearest = 0;
        for (int i = 1; i < spectrum->peak_count; i++) {
            const int d = std::abs(spectrum->peak_table[i].bin - line);
            if (d < std::abs(spectrum->peak_table[nearest].bin - line)) nearest = i;
        }
        (loop.active_cursor ? loop.cursor2_peak : loop.cursor1_peak) =
            static_cast<uint8_t>(nearest);
        PlaceCursorsOnPeaks(*spectrum);
        if (settings.thd_enabled && settings.peaks_enabled)
            MeasureThd(spectrum, loop.cursor1_peak, loop.cursor2_peak);
    } else {
        (loop.active_cursor ? loop.cursor2_line : loop.cursor1_line) = static_cast<int16_t>(line);
    }
    DrawSpectrum(*spectrum, 1);
}

void SwitchActiveCursor() {
    MouseCall(MOUSE_HIDE);
    // The old frame is painted over in the panel's light grey, with a solid line so that a dashed
    // frame is covered too. The pointer is hidden around each drawing so that it does not get
    // mixed into the frame.
    DrawCursorFrame(LIGHTGRAY, false);
    MouseCall(MOUSE_SHOW);
    loop.active_cursor = !loop.active_cursor;
    MouseCall(MOUSE_HIDE);
    DrawCursorFrame(YELLOW, loop.active_cursor);
    MouseCall(MOUSE_SHOW);
}

void ToggleAcquisition() {
    // The flag only holds back the next request in MainLoopPass: a record already asked for is
    // still received and processed after a stop.
    loop.acquisition_stopped = !loop.acquisition_stopped;
    SetStopButtonFace(loop.acquisition_stopped);
    // With a count of 1 only the first button of the table is redrawn.
    PollButtons(BAR_X, BAR_Y, POLL_DRAW, 1, main_buttons);
    // Records from before the stop must not be averaged with those that follow it.
    if (!loop.acquisition_stopped) ResetAverage();
}

bool AskExit() {
    // Only Y ends the run; any other result of the box, such as N, counts as a no.
    return ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_SELECT, "Do You really want to exit?",
                       "[Y] abort program, [N] return to analysis",
                       {exit_choices, 2}) == EventValue(CHOICE_YES);
}

void RunCommand(Spectrum* spectrum, EventCode key) {
    switch (key) {
    case EVENT_F1:
        ToggleAcquisition();
        break;
    case EVENT_F2:
        ResetAverage();
        break;
    case EVENT_F3:
        SpanMenu(spectrum);
        break;
    case EVENT_F4:
        YAxisMenu(spectrum);
        break;
    case EVENT_F5:
        SetupMenu(spectrum);
        break;
    case EVENT_UP:
        SwitchActiveCursor();
        break;
    case EVENT_LEFT:
    case EVENT_RIGHT:
        StepCursor(spectrum, key);
        break;
    case EVENT_F6:
        TraceMenu(spectrum);
        break;
    case EVENT_F7:
        PeakSearch(spectrum);
        break;
    case EVENT_F8:
        DocumentCommand(*spectrum);
        break;
    case EVENT_F9:
        EraseScreenNote(); // what the note covered changes now
        ToggleMeasureReadout(*spectrum);
        if (!MeasureReadoutShown()) EraseNoiseReadout();
        break;
    case EVENT_F12:
        EraseScreenNote();
        SwitchWaterfall(!WaterfallShown());
        if (!WaterfallShown()) EraseWaterfall();
        // While the acquisition is stopped no record comes to redraw the display, so the switch
        // must do it itself.
        DrawSpectrum(*spectrum, 0);
        break;
    case EVENT_F10:
    case EVENT_HELP:
        ShowHelp();
        break;
    default:
        break;
    }
    // Reached for unknown codes as well. Keys pressed while a menu or box was open would otherwise
    // be taken as commands by the next pass.
    FlushInput();
    // A menu or box may have set pointer limits of its own, so the strip's limits are put back
    // here.
    LimitPointerToButtons();
}

void ProcessNewRecord(Spectrum* spectrum) {
    // This must come before ProcessRecord, which takes the length set here.
    if (settings.auto_average) AutoLengthStep();
    ProcessRecord(spectrum, loop.average_length, settings.average_type, settings.auto_average);
    FitShownRecord(*spectrum, spectrum->sample_buffer, loop.average_length, settings.average_type,
                   settings.auto_average, SampleGain());
    // A length meant for this record alone gives way to the setting; with automatic averaging,
    // AutoLengthStep sets it again for the next record. The fit above needs the length
    // ProcessRecord used, so the reload comes after both.
    loop.average_length = static_cast<int16_t>(settings.average_count);
    UpdateHolds(spectrum->spectrum_level, loop.average_restarts);
    DetectPeaks(spectrum, settings.peaks_enabled, settings.peaks_by_frequency);
    if (settings.cursor_on_peaks) {
        // DetectPeaks has just rebuilt the table: the cursors keep their indexes and move to the
        // bins now stored there.
        PlaceCursorsOnPeaks(*spectrum);
    } else {
        loop.cursor1_peak = 0;
        loop.cursor2_peak = 0;
    }
    if (settings.cursor_on_peaks && settings.thd_enabled && settings.peaks_enabled) {
        MeasureThd(spectrum, loop.cursor1_peak, loop.cursor2_peak);
    } else {
        // Cleared so that figures from an earlier record are not taken for this one's.
        spectrum->thd_percent = 0;
        spectrum->thd_harmonics = 0;
    }
    WaterfallTakeRecord(spectrum->spectrum_level);
    const SpanEntry& span = SelectedSpan();
    JudgeShownLevels(spectrum->spectrum_level,
                     LineFrequency(span, 1) * MultiplierFactor(span.multiplier));
    DrawSpectrum(*spectrum, 1);
    DrawMeasureReadout(*spectrum);
    // The line is made from the finished results, so it goes out after the peaks, the THD and the
    // level check.
    StreamRecord(*spectrum);
}
