// What the documents read of the analysis: the selected span and the frequency of a line.
#pragma once
#include "app/settings.h"
#include "link/drivers.h"

// The span of settings.span_index; an index beyond the table reads its last entry.
inline const SpanEntry& SelectedSpan() {
    const uint8_t i = settings.span_index;
    return scope_driver.spans[i < MAX_SPANS ? i : MAX_SPANS - 1];
}

// The frequency of spectrum line `bin` in the span's unit (its multiplier).
inline double LineFrequency(const SpanEntry& span, int bin) {
    return static_cast<double>(bin) * span.full_scale / 512.0;
}
