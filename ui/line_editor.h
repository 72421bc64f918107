// The toolkit's single-line field editor and lock-key indicators.
#pragma once

#include <cstdint>

#include "ui/console/key_code.h"

// Edits buffer (at least length + 1 bytes) in place in a field at (column,
// row); returns the key that ended the edit: Enter, Esc or one of exit_keys.
// The buffer comes back as exactly length characters, the text padded with the
// fill: a caller that edits it again trims the fill first, or it counts as text.
// A length below 1 leaves no room: keys are read until one ends the edit.
KeyCode edit_line(int column, int row, int length, int attribute, int fill, int clear_on_first_key,
                  int letter_case, char* buffer, const char* allowed, KeyList exit_keys,
                  int insert_start, int insert_end, int lock_status, int lock_column, int lock_row,
                  int lock_attribute, char keyboard_type);
// INS/OVR, CAPS, NUM and SCROLL from the shift-state byte.
void show_lock_status(int column, int row, int attribute);
