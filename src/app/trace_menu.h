// F6, the trace menu (max hold, min hold, the reference trace), and F7, the peak search.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"

// Modal. A toggle flips and closes the menu; storing or loading a reference shows it at once.
void TraceMenu(Spectrum* spectrum);

// Puts the active cursor on the highest peak outside the DC lobe, or, pressed again while the
// cursor stays there, on the next lower one; the read-outs follow as for a cursor step.
void PeakSearch(Spectrum* spectrum);
