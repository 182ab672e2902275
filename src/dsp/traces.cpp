// The hold and reference traces and the peak search: numbers in, numbers out. What they look
// like on the screen and in the documents is the display's and the writers' business.
#include "dsp/traces.h"

#include <cmath>
#include <cstring>

namespace {

TraceTools trace_tools;

} // namespace

const TraceTools& CurrentTraceTools() {
    return trace_tools;
}

void ShowReference(bool on) {
    trace_tools.reference_on = on;
}

namespace {

constexpr int16_t LOBE_MIN_END = 3;
constexpr int16_t PROMINENCE = 60; // 6 dB, in tenths

int16_t Saturated(long v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}

// Higher level first; among equal levels the lower bin.
bool Before(const PeakEntry& a, const PeakEntry& b) {
    return a.level != b.level ? a.level > b.level : a.bin < b.bin;
}

// Inserts into the sorted list of at most MAX_PEAKS entries, dropping the lowest when full.
void Insert(PeakEntry* list, int* count, PeakEntry e) {
    int i = *count;
    if (i == MAX_PEAKS) {
        if (!Before(e, list[MAX_PEAKS - 1])) return;
        i = MAX_PEAKS - 1;
    } else {
        ++*count;
    }
    while (i > 0 && Before(e, list[i - 1])) {
        list[i] = list[i - 1];
        --i;
    }
    list[i] = e;
}

// The lowest level between line p and the next line higher than p (or the edge) going by step.
int16_t LowestToHigher(const int16_t* levels, int p, int step) {
    int16_t lowest = levels[p];
    for (int i = p + step; i >= 0 && i < TRACE_LINES && levels[i] <= levels[p]; i += step)
        if (levels[i] < lowest) lowest = levels[i];
    return lowest;
}

// True when line p stands at least 6 dB above its surroundings on both sides.
bool StandsOut(const int16_t* levels, int p) {
    const int16_t left = LowestToHigher(levels, p, -1);
    const int16_t right = LowestToHigher(levels, p, 1);
    return levels[p] - (left > right ? left : right) >= PROMINENCE;
}

} // namespace

void ResetTraceTools() {
    std::memset(&trace_tools, 0, sizeof trace_tools);
}

bool AnyTraceOn() {
    return trace_tools.max_on || trace_tools.min_on || trace_tools.reference_on;
}

bool TraceShown(int which) {
    const TraceTools& t = trace_tools;
    if (which == TRACE_MAX) return t.max_on && !t.max_fresh;
    if (which == TRACE_MIN) return t.min_on && !t.min_fresh;
    return t.reference_on && t.reference_stored;
}

const int16_t* TraceLevels(int which, float volts_pp, int16_t* scratch) {
    if (which == TRACE_MAX) return trace_tools.max_level;
    if (which == TRACE_MIN) return trace_tools.min_level;
    ReferenceLevels(scratch, volts_pp);
    return scratch;
}

void SwitchMaxHold(bool on) {
    trace_tools.max_on = on;
    trace_tools.max_fresh = true;
}

void SwitchMinHold(bool on) {
    trace_tools.min_on = on;
    trace_tools.min_fresh = true;
}

void ClearHolds() {
    trace_tools.max_fresh = true;
    trace_tools.min_fresh = true;
}

void UpdateHolds(const int16_t* levels, uint32_t restarts) {
    TraceTools& t = trace_tools;
    if (restarts != t.seen_restarts) {
        t.seen_restarts = restarts;
        ClearHolds();
    }
    if (t.max_on) {
        for (int k = 0; k < TRACE_LINES; k++)
            if (t.max_fresh || levels[k] > t.max_level[k]) t.max_level[k] = levels[k];
        t.max_fresh = false;
    }
    if (t.min_on) {
        for (int k = 0; k < TRACE_LINES; k++)
            if (t.min_fresh || levels[k] < t.min_level[k]) t.min_level[k] = levels[k];
        t.min_fresh = false;
    }
}

void StoreReference(const int16_t* levels, float volts_pp) {
    std::memcpy(trace_tools.reference_level, levels, sizeof trace_tools.reference_level);
    trace_tools.reference_volts_pp = volts_pp;
    trace_tools.reference_stored = true;
    trace_tools.reference_on = true;
}

int16_t ConvertReferenceLevel(int16_t level, float from_volts_pp, float to_volts_pp) {
    if (!(from_volts_pp > 0.0f) || !(to_volts_pp > 0.0f)) return level;
    const double shift = 200.0 * std::log10(static_cast<double>(from_volts_pp) / to_volts_pp);
    return Saturated(std::lround(level + shift));
}

void ReferenceLevels(int16_t* out, float volts_pp) {
    const TraceTools& t = trace_tools;
    // One shift for the whole trace, the same as ConvertReferenceLevel gives each line.
    const int16_t zero = ConvertReferenceLevel(0, t.reference_volts_pp, volts_pp);
    for (int k = 0; k < TRACE_LINES; k++)
        out[k] = Saturated(static_cast<long>(t.reference_level[k]) + zero);
}

int16_t DcLobeEnd(const int16_t* levels) {
    int k = 1;
    while (k < TRACE_LINES - 1 && levels[k + 1] < levels[k])
        k++;
    return static_cast<int16_t>(k < LOBE_MIN_END ? LOBE_MIN_END : k);
}

int PeakCandidates(const int16_t* levels, const PeakEntry* table, int table_count, bool use_table,
                   PeakEntry* out) {
    const int16_t first = DcLobeEnd(levels);
    int count = 0;
    if (use_table) {
        for (int i = 0; i < table_count && i < MAX_PEAKS; i++)
            if (table[i].bin >= first && table[i].bin < TRACE_LINES &&
                StandsOut(levels, table[i].bin))
                Insert(out, &count, table[i]);
        return count;
    }
    for (int p = first; p < TRACE_LINES - 1; p++) {
        if (levels[p] <= levels[p - 1] || levels[p] < levels[p + 1]) continue;
        if (StandsOut(levels, p))
            Insert(out, &count, PeakEntry{levels[p], static_cast<int16_t>(p)});
    }
    return count;
}

void RestartPeakSearch() {
    trace_tools.search_started = false;
}

bool NextSearchPeak(const int16_t* levels, const PeakEntry* table, int table_count, bool use_table,
                    PeakEntry* found) {
    PeakEntry list[MAX_PEAKS];
    const int n = PeakCandidates(levels, table, table_count, use_table, list);
    if (n == 0) return false;
    TraceTools& t = trace_tools;
    int next = 0;
    if (t.search_started) {
        // The peak found last, where it is now (a line either side, as a tone drifts); else the
        // first one lower than it was.
        int at = -1;
        for (int i = 0; i < n && at < 0; i++)
            if (std::abs(list[i].bin - t.search_bin) <= 1) at = i;
        if (at >= 0) {
            next = at + 1;
        } else {
            next = 0;
            while (next < n && list[next].level >= t.search_level)
                next++;
        }
        if (next >= n) next = 0;
    }
    t.search_started = true;
    t.search_bin = list[next].bin;
    t.search_level = list[next].level;
    *found = list[next];
    return true;
}
