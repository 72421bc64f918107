// Decoded keystrokes on the user's keyboard layout: the physical key the
// terminal reported, or the key the layout types the character with, handed
// to the DOS keyboard, which makes the word DOS stores for it.
#pragma once

#include <optional>

#include "ui/console/dos_keyboard.h"
#include "ui/console/key_event.h"
#include "ui/console/terminal/term_decoder.h"
#include "ui/console/terminal/xkb_layout.h"

// A key press placed on the layout: the key the physical one, the text what
// the layout types on it, and Shift and AltGr the level it types that on
// (Ctrl and Alt held or not). key_report: a key the terminal reported under
// the kitty protocol, whose key is the position it names (kitty's base-layout
// key) and whose modifiers are the ones held (TermEvent::report_key and
// report_modifiers); otherwise the event is text sent as bytes (a legacy
// terminal, a paste), its key the US key typing it, and the physical key is
// the layout's key for the character. nullopt when the layout has nothing to
// add: a release, or a key without a character (F1, the cursor keys, Ins).
// With the DOS layout the DOS keyboard has (dos), text keeps to the key DOS
// types it on first, and the event names its level: DOS's word there is the
// one stored. A reported key off AltGr, Ctrl and Alt that the DOS table has
// keeps its real Shift and no text instead, so that DOS's own CapsLock
// decides.
std::optional<KeyEvent> layout_keystroke(const KeyEvent& event, bool key_report,
                                         const KeyboardLayout& layout,
                                         const DosLayout* dos = nullptr);

// The DOS layout for the layout in use (its xkb name); nullptr where DOS has
// none, and the rules without one apply.
const DosLayout* dos_layout_for(const KeyboardLayout& layout);

// apply_term_event, with each keystroke first placed on the layout. The US
// layout without a table places nothing. protocol_reports_positions: the
// terminal speaks the kitty protocol, so its key reports name positions.
void apply_layout_event(const TermEvent& event, bool protocol_reports_positions,
                        const KeyboardLayout& layout, DosKeyboard& keyboard);
