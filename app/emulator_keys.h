// Keys that an emulator keeps for itself, which a DOS program under it never
// receives: DOSBox's default bindings, or the ones its mapper file gives.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/console/key_code.h"

// The note shown beside a default key: "DOSBox keeps this key by default".
extern const char* const emulator_note;

// A PC keystroke the emulator takes, and the handler of its mapper that takes
// it ("shutdown"); no handler for the defaults.
struct EmulatorKey {
  KeyCode key = 0;
  std::string handler;
  bool operator==(const EmulatorKey&) const = default;
};

// DOSBox 0.74's defaults, as the program marks them when no mapper file says
// otherwise.
std::span<const EmulatorKey> default_emulator_keys();

// The keys marked from now on; the defaults until this is called.
void use_emulator_keys(std::vector<EmulatorKey> keys);

bool emulator_keeps(KeyCode key);
// "DOSBox keeps this key by default", or with the handler that keeps it
// ("DOSBox keeps it for shutdown"); empty for a key it does not keep.
std::string emulator_note_for(KeyCode key);

// The note for a key that never reaches the program: the host's own (a
// browser keeps its tab keys) before the emulator's; empty for a key that
// does.
std::string kept_key_note(KeyCode key);

// On the key information line (row 25), in the columns after the scan and
// character fields: kept_key_note, when there is one.
void show_emulator_note(KeyCode key);
