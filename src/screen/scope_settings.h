// A settings change sent to the instrument, with the record that completes it processed.
#pragma once

// Sends the item's commands (SCOPE_ codes of link/dialogue.h) and resynchronises; the fifth
// record starts a new average and the next record is requested. After a failed
// resynchronisation the link is left lost for the main loop to see.
void ApplyScopeSettings(int item);
