// The 26 keys as text, one command a line, for --list and --import:
//
//   keyboard  Enhanced
//   # No  Code  Key          Command
//      1  1E41  A            Change file attributes
//      5  6200  Ctl∙F5       Get (read) a new directory  # DOSBox keeps this key by default
//
// Only the keyboard line (Normal or Enhanced; a list may lack it) and the
// number (1-26) and the key code (hex, "0x" allowed) of each line count when
// the text is read back; '#' starts a comment, blank lines are allowed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

// A list is a few kB; anything much longer is some other file.
inline constexpr std::size_t max_list_bytes = std::size_t{1} << 20;
inline constexpr std::size_t max_list_line_bytes = 4096;
// Mistakes past these are counted, not told.
inline constexpr std::size_t max_told_list_errors = 20;

// UTF-8 text, each line ended by '\n'. The keyboard line is written for 'N'
// and 'E'; a record with another type byte (which reads as a Normal keyboard)
// gets none, so that an import keeps the target's byte.
// emulator_line: a comment line after the first naming the emulator's
// settings read, or empty.
std::string format_key_list(const KeyAssignments& keys, char keyboard_type,
                            std::string_view emulator_line = {});

struct ListError {
  int line;  // 0: the list as a whole
  std::string what;
  bool operator==(const ListError&) const = default;
};

struct ParsedKeyList {
  KeyAssignments keys{};              // set only when there are no errors
  std::optional<char> keyboard_type;  // 'N' or 'E', when the list says
  std::vector<ListError> errors;      // the first max_told_list_errors, by line
  std::size_t untold_errors = 0;      // the rest, counted
};

// Reads a list and checks it as the dialogue's capture and F1 would: each key
// in the form the dialogue stores (letters upper case, gray keys as their
// plain twins), one a keystroke of the keyboard type gives, not reserved, on
// one command only, and every command once. The keyboard type is the list's,
// else target_keyboard_type.
ParsedKeyList parse_key_list(std::string_view text, char target_keyboard_type);
// The same into list, whose storage it reuses: a reader of many lists (the
// fuzzer) then hardly allocates.
void parse_key_list(std::string_view text, char target_keyboard_type, ParsedKeyList& list);
