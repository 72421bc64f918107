// The file manager's 26 commands, the key assigned to each, and the keys that
// may never be assigned.
#pragma once

#include <array>

#include "config/config.h"
#include "ui/console/key_code.h"

struct Command {
  const char* text;     // shown from column 1 of a command row; at most 68 characters
  KeyCode factory_key;  // case-rule form: letters carry the upper-case character
};

extern const std::array<Command, command_count> commands;
extern KeyAssignments key_assignments;
extern const std::array<KeyCode, command_count> factory_keys;
extern const std::array<KeyCode, 10> reserved_key_codes;
extern const KeyList reserved_keys;

const char* command_text(int index);
void set_default_keys();

// The key case rule, applied to every key read before any other use, so that
// a letter is one key whatever Shift and Caps Lock: 'a'-'z' in the character
// byte become upper case.
KeyCode upper_case_key(KeyCode key);
