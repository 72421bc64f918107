// The word DOS stores for a keystroke when a national keyboard layout is
// loaded (German, French, ...). The layout changes the characters, not the
// BIOS: letters keep the scan code of the US key that carries them, Alt gives
// the physical key's scan code with character 0, and every other character key
// gives the physical key's scan code with the layout's character. With the US
// layout these rules give exactly the table word of the key.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/console/bios_keyboard.h"

// A keystroke of the key at `physical` (named by the US key at that position)
// with `modifiers` held, where `character` is what the layout types on that key
// at the level Shift and AltGr select (0 when it types none), given the lock
// bits of the shift byte. nullopt when DOS stores nothing. A character code
// page 437 lacks (the euro sign) leaves the scan code alone; PcKey::none (a
// character no key types) gives scan 0, as Alt+keypad entry does.
std::optional<std::uint16_t> layout_keystroke_word(PcKey physical, unsigned modifiers,
                                                   char32_t character, std::uint8_t shift_flags);

// The US keys, as the rules need them.
std::uint8_t pc_key_scan(PcKey key);  // set-1 scan code of a character key, 0 for others
PcKey character_key_for_scan(std::uint8_t scan);  // PcKey::none when no character key has it
struct UsTyping {
  PcKey key = PcKey::none;
  bool shift = false;
};
UsTyping us_typing(char32_t character);  // the US key and Shift that type it
