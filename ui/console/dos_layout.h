// A DOS keyboard layout as its KEYB driver loads it: for every key that types
// a character, the word DOS stores at each shift level, and the dead keys with
// what follows them. Measured in an emulated PC; the tables are data, compiled
// in, so a key source never has to guess DOS's layout from the host's keymap.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ui/console/pc_keys.h"

enum class DosLevel : std::uint8_t { plain, shift, altgr, shift_altgr, ctrl, alt };
inline constexpr std::size_t dos_level_count = 6;

// One physical key: the word INT 16h function 10h returns at each level, 0
// where DOS stores nothing (a dead key stores nothing itself).
struct DosKeyRow {
  PcKey key;
  std::array<std::uint16_t, dos_level_count> word;
};

// A character typed after a dead key, and what the pair gives (code page bytes).
struct DosCompose {
  std::uint8_t base;
  std::uint8_t result;
};

struct DosDeadKey {
  PcKey key;
  DosLevel level;
  std::uint8_t accent;  // what the accent alone gives: the dead key, then space
  std::span<const DosCompose> compose;
};

struct DosLayout {
  std::string_view name;    // KEYB's code: "gr", "fr", "sv", ...
  std::uint16_t code_page;  // whose characters the words carry: 437 where the layout has it
  std::span<const DosKeyRow> keys;
  std::span<const DosDeadKey> dead_keys;
};

// Every layout compiled in.
std::span<const DosLayout> dos_layouts();
// The layout of that KEYB code; nullptr when none is compiled in.
const DosLayout* find_dos_layout(std::string_view name);
// The layout for a Windows keyboard layout's language id (the low word of
// GetKeyboardLayout); nullptr when none is compiled in for it.
const DosLayout* dos_layout_for_windows(std::uint16_t language_id);
