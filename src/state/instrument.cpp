// The connected instrument's description.
#include "state/instrument.h"

#include "state/choices.h"
#include "state/settings.h"

ScopeDriver scope_driver;

const SpanEntry& SelectedSpan() {
    return TableEntry(scope_driver.spans, settings.span_index);
}
