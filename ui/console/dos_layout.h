// A DOS keyboard layout as its KEYB driver loads it: for every key that types
// a character, the word DOS stores at each shift level, and the dead keys with
// what follows them. Measured in an emulated PC; the tables are data, compiled
// in, so a key source never has to guess DOS's layout from the host's keymap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/console/pc_keys.h"

// CapsLock levels are their own: KEYB says per key whether CapsLock shifts it.
// AltGr is the right Alt key.
enum class DosLevel : std::uint8_t {
  plain,
  shift,
  altgr,
  shift_altgr,
  ctrl,
  alt,
  caps,
  shift_caps
};
inline constexpr std::size_t dos_level_count = 8;

// One physical key: the word INT 16h function 10h returns at each level, 0
// where DOS stores nothing (a dead key stores nothing itself).
struct DosKeyRow {
  PcKey key;
  std::array<std::uint16_t, dos_level_count> word;
};

// A key pressed after a dead key that composes with it: the pair stores result
// with that key's own scan code (the physical key's, also for letters).
struct DosCompose {
  std::uint8_t base;  // what the key types alone at that level
  std::uint8_t result;
  PcKey key;
  DosLevel level;
};

// After a dead key, a key with no DosCompose stores the accent with its own
// scan code and then its own word; another dead key drops the first and waits
// in its place; a key that stores nothing leaves the dead key waiting.
struct DosDeadKey {
  PcKey key;
  DosLevel level;
  std::uint8_t accent;
  std::span<const DosCompose> compose;
};

struct DosLayout {
  std::string_view name;            // KEYB's code: "gr", "fr", "sv", ...
  std::uint16_t code_page;          // whose characters the words carry: 437, else 850
  std::uint16_t default_code_page;  // the one KEYB loads the layout with (858 mostly)
  std::span<const DosKeyRow> keys;
  std::span<const DosDeadKey> dead_keys;
};

// Every layout compiled in.
std::span<const DosLayout> dos_layouts();
// The layout of that KEYB code; nullptr when none is compiled in.
const DosLayout* find_dos_layout(std::string_view name);

// The key's row; nullptr for a key that types no character.
const DosKeyRow* find_dos_key(const DosLayout& layout, PcKey key);
// The dead key at that key and level; nullptr when the key is not dead there.
const DosDeadKey* find_dos_dead_key(const DosLayout& layout, PcKey key, DosLevel level);
// What the key at that level gives after the dead key; nullptr when it does not compose.
const DosCompose* find_dos_compose(const DosDeadKey& dead, PcKey key, DosLevel level);

// The DOS layout for an xkb layout and variant ("de", "nodeadkeys"): nullptr
// where DOS has no table for that arrangement (Dvorak, Neo, a Mac variant, ...).
const DosLayout* dos_layout_for_xkb(std::string_view layout, std::string_view variant);
// The layout a user names: a KEYB code ("gr"), else an xkb layout with its
// variant ("de", "ch(fr)") as dos_layout_for_xkb maps it; nullptr for none.
const DosLayout* dos_layout_named(std::string_view name);
// The xkb layout a KEYB code stands for ("gr": "de", "sf": "ch(fr)"); empty
// for a code without a table.
std::string xkb_name_for_dos(std::string_view code);
// The DOS layout for a Windows language identifier (LANGID: primary language
// in the low 10 bits, sublanguage above; 0x0407 German, 0x0807 Swiss German).
const DosLayout* dos_layout_for_windows(std::uint16_t language_id);

// A byte of the layout's code page (437, 850 or 858) as Unicode.
char32_t dos_code_page_char(std::uint8_t byte, std::uint16_t code_page);
// The layout's byte for a character; nullopt when its code page has none.
std::optional<std::uint8_t> dos_code_page_byte(char32_t c, const DosLayout& layout);

// The level Shift and AltGr select, CapsLock aside.
DosLevel dos_character_level(bool shift, bool altgr);
// True when the key at that level types c (a dead key types nothing itself).
bool dos_types(const DosLayout& layout, PcKey key, DosLevel level, char32_t c);
