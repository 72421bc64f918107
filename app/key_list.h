// The 26 keys as text, one command a line, for --list and --import:
//
//   # No  Code  Key          Command
//      1  1E41  A            Change file attributes
//      5  6200  Ctl∙F5       Get (read) a new directory  # DOSBox keeps this key by default
//
// Only the number (1-26) and the key code (hex, "0x" allowed) count when the
// text is read back; '#' starts a comment, blank lines are allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

// UTF-8 text, each line ended by '\n'.
std::string format_key_list(const KeyAssignments& keys);

struct ListError {
  int line;  // 0: the list as a whole
  std::string what;
};

// Reads a list and checks it as F1 does: every command once, no reserved key,
// no key given twice. Every error is told; keys is set only when there are
// none.
std::vector<ListError> parse_key_list(std::string_view text, KeyAssignments& keys);
