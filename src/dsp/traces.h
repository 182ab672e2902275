// The trace tools: max hold, min hold, a stored reference trace to compare against, and the peak
// search that puts the active cursor on the highest peak and then on the next lower ones.
#pragma once
#include <cstdint>

#include "dsp/peaks.h"

constexpr int TRACE_LINES = 512;

struct TraceTools {
    bool max_on;
    bool min_on;
    bool reference_on;
    bool reference_stored; // reference_level holds a trace
    bool max_fresh;        // the next record starts the max hold again
    bool min_fresh;
    uint32_t seen_restarts; // the count of average restarts the holds last saw
    int16_t max_level[TRACE_LINES];
    int16_t min_level[TRACE_LINES];
    // The stored trace, in tenths of a dB relative to its own 0 dB reference.
    int16_t reference_level[TRACE_LINES];
    float reference_volts_pp;
    // Peak search: the peak found last, which the next search steps down from.
    bool search_started;
    int16_t search_bin;
    int16_t search_level;
};

// The trace tools as they stand: the module's record, changed only through the calls below.
const TraceTools& CurrentTraceTools();

// The three traces, in the order they are drawn, listed and written.
enum : int { TRACE_MAX = 0, TRACE_MIN = 1, TRACE_REFERENCE = 2, EXTRA_TRACES = 3 };
// True when the trace is on and has levels to show: a hold from its first record on, the
// reference once one was stored or loaded.
bool TraceShown(int which);
// The levels of a trace relative to the 0 dB reference volts_pp: a hold as it is, the reference
// converted into scratch (TRACE_LINES).
const int16_t* TraceLevels(int which, float volts_pp, int16_t* scratch);

// Everything off and forgotten, as at program start.
void ResetTraceTools();
// True when any of the three traces is shown.
bool AnyTraceOn();

// Shows or hides the reference trace (shown only once one is stored or loaded).
void ShowReference(bool on);

// Switching a hold on starts it from the next record.
void SwitchMaxHold(bool on);
void SwitchMinHold(bool on);
// Both holds start again from the next record.
void ClearHolds();
// Takes one processed record into the holds that are on. restarts is the count of average
// restarts so far: when it moved, the holds start again with this record.
void UpdateHolds(const int16_t* levels, uint32_t restarts);

// Keeps the levels (relative to the reference volts_pp) as the reference trace and shows it.
void StoreReference(const int16_t* levels, float volts_pp);
// A level relative to one 0 dB reference, relative to another. Levels are voltage ratios to the
// reference: the unit only names the reference, so a change of unit leaves a level as it is,
// and a change of reference row moves it by the ratio of the two references.
int16_t ConvertReferenceLevel(int16_t level, float from_volts_pp, float to_volts_pp);
// The stored reference trace relative to the reference volts_pp, into out (TRACE_LINES).
void ReferenceLevels(int16_t* out, float volts_pp);

// Peak search. Lines below the returned bin belong to the DC lobe: the steady fall from line 1
// down to where it stops, and at least the lines 0..2 (the lobe of any window).
int16_t DcLobeEnd(const int16_t* levels);
// The peaks a search steps over, highest first (lower bin first among equals), outside the DC
// lobe and standing at least 6 dB above their surroundings (above the lowest level between
// them and the next higher line, or the edge, on either side): the peak table's entries when
// use_table is set (the table holds every local maximum, the bumps on a tone's skirt too),
// otherwise the local maxima. Returns the number written to out (MAX_PEAKS room;
// the highest are kept).
int PeakCandidates(const int16_t* levels, const PeakEntry* table, int table_count, bool use_table,
                   PeakEntry* out);
// The next search forgets the peak found last and starts at the highest.
void RestartPeakSearch();
// The first search gives the highest candidate, each further one the next lower (wrapping to
// the highest after the lowest); false when there is no candidate at all.
bool NextSearchPeak(const int16_t* levels, const PeakEntry* table, int table_count, bool use_table,
                    PeakEntry* found);
