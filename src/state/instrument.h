// The connected instrument as its driver file describes it, read by every layer.
#pragma once
#include <cstdint>

constexpr int MAX_SPANS = 21;

struct SpanEntry {
    float full_scale; // value of the span label (frequency of the last bin), in `multiplier` units
    char multiplier;  // 'K', 'M' or ' ' (Hz)
    char freq_format[6]; // printf conversion for frequencies of this span
    char horiz_arg[8];   // argument sent after horiz_scale
};

struct ScopeDriver {
    char model[9];
    char norm_file[13];
    char eom[11];
    char data_req[21];
    char reset_on_exit[33];
    char entry_setup[256];
    char horiz_scale[33];
    char vert_scale[33];
    char trigger_setup[101];
    // The query of what the instrument took after a vertical command (probe, scale, bandwidth
    // limit); empty when the driver file has none, and then nothing is asked.
    char vert_query[33];
    SpanEntry spans[MAX_SPANS];
    uint8_t span_count;
    char span_labels[MAX_SPANS][8];
};

extern ScopeDriver scope_driver;

// The span of settings.span_index (see state/choices.h for the rule past a table's end).
const SpanEntry& SelectedSpan();

// The frequency of spectrum line `line` (0..512, or a difference of lines) in the span's unit.
inline double LineFrequency(const SpanEntry& span, double line) {
    return line * span.full_scale / 512.0;
}

// The factor of a span's multiplier: 1e3 for 'K', 1e6 for 'M', else 1.
inline double MultiplierFactor(char m) {
    return m == 'K' ? 1e3 : (m == 'M' ? 1e6 : 1.0);
}

// The frequency of a span's last line in Hz, and in MHz, each rounded to float in one step from
// the label's value, as the overload test and the normalisation curve take them.
inline float SpanTopHz(const SpanEntry& span) {
    if (span.multiplier == 'K') return (float)((double)span.full_scale * 1000.0);
    if (span.multiplier == 'M') return (float)((double)span.full_scale * 1000000.0);
    return span.full_scale;
}
inline float SpanTopMhz(const SpanEntry& span) {
    if (span.multiplier == ' ') return (float)((double)span.full_scale / 1000000.0);
    if (span.multiplier == 'K') return (float)((double)span.full_scale / 1000.0);
    return span.full_scale;
}
