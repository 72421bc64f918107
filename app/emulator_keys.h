// Keys that an emulator keeps for itself: DOSBox's default bindings, which a
// DOS program under it never receives.
#pragma once

#include "ui/console/key_code.h"

// The note shown beside such a key: "DOSBox keeps this key by default".
extern const char* const emulator_note;

bool emulator_keeps(KeyCode key);

// On the key information line (row 25), in the columns after the scan and
// character fields: the note when key is one DOSBox keeps, else nothing.
void show_emulator_note(KeyCode key);
