// Decoded keystrokes on the user's keyboard layout: the physical key the
// terminal reported, or the key the layout types the character with, and the
// word DOS stores for it with that national layout loaded.
#pragma once

#include <optional>

#include "ui/console/bios_keyboard.h"
#include "ui/console/terminal/term_decoder.h"
#include "ui/console/terminal/xkb_layout.h"

struct LayoutKeystroke {
  PcKey physical = PcKey::none;  // named by the US key at that position
  unsigned modifiers = mod_none;
  char32_t character = 0;  // what the layout types at the Shift/AltGr level, 0 for none
};

// For an event of kind key. key_is_physical: the terminal reports the key's
// position (kitty's base-layout key), so only its 102nd key, which kitty
// reports as the US comma key, is looked up; otherwise the event's key is the
// US key typing its text, and the physical key is the layout's key for the
// character. nullopt when the layout has nothing to add: a key without a
// character (F1, the cursor keys, Ins), which the BIOS table gives as it is.
std::optional<LayoutKeystroke> layout_keystroke(const TermEvent& event, bool key_is_physical,
                                                const KeyboardLayout& layout);

// apply_term_event, with the keystrokes of the layout's characters stored as
// DOS with that layout gives them. The US layout without a table changes
// nothing.
void apply_layout_event(const TermEvent& event, bool key_is_physical, const KeyboardLayout& layout,
                        BiosKeyboard& keyboard);
