// The word DOS stores for a keystroke when a national keyboard layout is
// loaded (German, French, ...). The layout changes the characters, not the
// BIOS: letters keep the scan code of the US key that carries them, Alt gives
// the physical key's scan code with character 0, and every other character key
// gives the physical key's scan code with the layout's character. With the US
// layout these rules give exactly keystroke_word.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/console/key_event.h"

// A keystroke on the layout: event.key is the physical key (named by the US
// key at that position), event.text what the layout types on it at the level
// Shift and AltGr select, given also with Ctrl or Alt held (0 when the key
// types nothing). nullopt when DOS stores nothing. A character code page 437
// lacks (the euro sign) leaves the scan code alone; PcKey::none (a character
// no key types) gives scan 0, as Alt+keypad entry does.
std::optional<std::uint16_t> layout_keystroke_word(const KeyEvent& event, std::uint8_t shift_flags);
