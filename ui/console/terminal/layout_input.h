// Decoded keystrokes on the user's keyboard layout: the physical key the
// terminal reported, or the key the layout types the character with, and the
// word DOS stores for it with that national layout loaded.
#pragma once

#include <optional>

#include "ui/console/bios_keyboard.h"
#include "ui/console/key_event.h"
#include "ui/console/terminal/term_decoder.h"
#include "ui/console/terminal/xkb_layout.h"

// A key press as the layout rules take it (layout_keystroke_word): the key
// the physical one, the text what the layout types on it at its Shift/AltGr
// level, Ctrl and Alt held or not. key_is_physical: the terminal reports the
// key's position (kitty's base-layout key), so only kitty's 102nd key, which
// reads as Shift and the US comma or period key, is looked up; otherwise the
// event's key is the US key typing its text, and the physical key is the
// layout's key for the character. nullopt when the layout has nothing to add:
// a release, or a key without a character (F1, the cursor keys, Ins).
std::optional<KeyEvent> layout_keystroke(const KeyEvent& event, bool key_is_physical,
                                         const KeyboardLayout& layout);

// apply_term_event, with the keystrokes of the layout's characters stored as
// DOS with that layout gives them. key_is_physical: the protocol reports key
// positions (kitty); win32-input-mode's events say so themselves. The US
// layout without a table changes nothing but those.
void apply_layout_event(const TermEvent& event, bool key_is_physical, const KeyboardLayout& layout,
                        BiosKeyboard& keyboard);
