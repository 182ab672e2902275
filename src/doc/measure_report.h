// The read-outs as one JSON line, for the script event `report FILE` and `--measure SECONDS`.
#pragma once
#include <string>

#include "dsp/spectrum.h"

// One JSON object on one line, without the line end: the time, the spectrum's records
// processed, the model, the span, window and unit, the measurement of the spectrum (fundamental,
// harmonics, THD, THD+N, SINAD, SNR, ENOB; null where there is no tone), the two cursors, the
// header's THD read-out and the peak table (null when the detector is off).
std::string MeasureReportLine(const Spectrum& spectrum);
