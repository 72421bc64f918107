// One keystroke as any source of keys reports it (a terminal, a native
// console, a keyboard-layout mapping), before the DOS keyboard turns it into
// a word.
#pragma once

#include "ui/console/pc_keys.h"

struct KeyEvent {
  // The physical key (the US-layout key at that position) where the source
  // knows it, else the US key that types `text`, else none.
  PcKey key = PcKey::none;
  unsigned modifiers = mod_none;  // KeyModifier bits held with it
  // The character typed (layout, Shift and CapsLock applied), 0 for none
  // (function and cursor keys, Ctrl and Alt combinations).
  char32_t text = 0;
  bool release = false;
  // key is the key's position, reported by the source (a scan code, kitty's
  // base-layout key), not a guess from the character.
  bool physical = false;
  // Shift and AltGr in modifiers are the level the host's keymap types text
  // on at that key (CapsLock applied): a DOS layout gives its own word there,
  // whatever character it types.
  bool level = false;
};
