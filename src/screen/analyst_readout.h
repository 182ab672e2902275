// The limit mask on the screen and the noise read-out. A mask loaded (from DOC through the trace
// menu, or --mask) is drawn on the graticule and judges every displayed record, its verdict
// (PASS or FAIL, the worst margin and where) in the free band under the graticule. With the
// measurement read-out on (F9), the same band's upper line shows the noise density and the power
// between the cursors. Both off at start; off, nothing of them is drawn.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/limit_mask.h"
#include "dsp/noise_density.h"
#include "dsp/spectrum.h"

constexpr size_t MASK_FILE_LIMIT = 64 * 1024;

// LoadMask's results beside the ParseMask codes.
enum : int {
    MASK_FILE_UNREADABLE = 100, // missing, not a regular file, or unreadable
    MASK_FILE_TOO_LARGE = 101,  // over MASK_FILE_LIMIT
};

// Reads the mask file at path; on success it becomes the mask in force and is switched on. On
// failure the mask in force (if any) stays as it was, and why holds one line naming the file
// and, for a fault inside it, the line ("MASK.CSV line 3: a field is not a decimal number").
// Returns MASK_OK or the code.
int LoadMask(const char* path, char* why, size_t why_size);
// True when a mask was loaded; on/off as its menu item switches it.
bool MaskLoaded();
bool MaskOn();
void SwitchMask(bool on);
// The name the mask was loaded from ("" for none).
const char* MaskName();

// Judges the levels shown against the mask in force (nothing while off). line_hz: the frequency
// of line 1.
void JudgeShownLevels(const int16_t* levels, double line_hz);
// The last verdict, nullptr while no mask is on or none was judged yet.
const MaskVerdict* LastMaskVerdict();

// Draws the mask's limit lines over the graticule (floor_units = 10 * floor_level) and the
// verdict in the band; nothing while off.
void DrawMaskLines(const int16_t* levels, double line_hz, int floor_units, int db_per_div);
void DrawMaskVerdict();
// Erases the verdict's place in the band.
void EraseMaskVerdict();

// The noise density of the levels shown, with the averaging in force.
int MeasureShownNoise(const Spectrum& spectrum, NoiseDensity* out);
// The noise density in the reference unit's terms: value and its unit text ("V/sqrt(Hz)",
// "dBuV/sqrt(Hz)", "dBm/Hz"); NaN unless measured.
double NoiseDensityInUnit(const NoiseDensity& d, const char** unit);
// The power between the cursors in the reference unit (its own unit name), NaN when unknown.
double BandPowerInUnit(const Spectrum& spectrum, int16_t cursor1, int16_t cursor2);

// The noise line of the band while the measurement read-out is on; erased when it goes off.
void DrawNoiseReadout(const Spectrum& spectrum);
void EraseNoiseReadout();

// Everything off and forgotten (as at program start).
void ResetAnalystReadout();
