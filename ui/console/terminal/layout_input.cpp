// The post-step of the terminal's input: each decoded key event placed on the
// user's layout before the DOS keyboard takes it.
#include "ui/console/terminal/layout_input.h"

#include <algorithm>
#include <span>

namespace {

PcKey key_at(const LayoutKey& key) {
  return pc_key_for_scan(key.scan, false);
}

// Of the keys the host's keymap types c on, the first on which the DOS layout
// types it too: where X has a character twice (the 102nd key's < also on
// AltGr+Z, Spanish [ on two keys), DOS has it once, and that is the key a PC
// would be pressed at. Where DOS types it on none of them, the first.
const LayoutKey* dos_choice(std::span<const LayoutKey> keys, char32_t c, const DosLayout& dos) {
  if (keys.empty())
    return nullptr;
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const LayoutKey& key) {
    return dos_types(dos, key_at(key), dos_character_level(key.shift, key.altgr), c);
  });
  return found != keys.end() ? &*found : &keys.front();
}

// The first of `keys` at the scan code; nullptr where none is.
const LayoutKey* first_at(std::span<const LayoutKey> keys, std::uint8_t scan) {
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const LayoutKey& key) { return key.scan == scan; });
  return found != keys.end() ? &*found : nullptr;
}

// The event at the key and level the layout types its text on: Shift and
// AltGr become the level where Ctrl and Alt do not decide it. names_level: the
// layout types the text itself there (not through a dead key), so the event
// names its level.
void place(KeyEvent& k, const LayoutKey& key, bool names_level) {
  k.key = key_at(key);
  k.physical = true;
  if (k.modifiers & (mod_ctrl | mod_alt))
    return;
  k.modifiers = (key.shift ? mod_shift : mod_none) | (key.altgr ? mod_altgr : mod_none);
  k.level = names_level;
}

// A key kitty reports comes with its real Shift and CapsLock: on the key the
// host typed the text on, off AltGr, the DOS table's word at that Shift,
// CapsLock's columns included, is the one stored, whatever level the host's
// own CapsLock typed the text on (French CapsLock+1: the host's &, DOS's 1).
// False where the level must be named: AltGr, Ctrl or Alt, a key the table
// lacks.
bool at_dos_level(KeyEvent& k, const LayoutKey& key, const DosLayout& dos) {
  if (key.altgr || (k.modifiers & (mod_ctrl | mod_alt)) || !find_dos_key(dos, key_at(key)))
    return false;
  k.key = key_at(key);
  k.physical = true;
  k.modifiers &= mod_shift;
  k.text = 0;
  k.level = false;
  return true;
}

}  // namespace

std::optional<KeyEvent> layout_keystroke(const KeyEvent& event, bool key_report,
                                         const KeyboardLayout& layout, const DosLayout* dos) {
  if (event.release)
    return std::nullopt;
  // The keypad keeps its own keys; the characters live on the main block.
  const bool main_block = event.key >= PcKey::a && event.key <= PcKey::space;
  if (!main_block && !(event.key == PcKey::none && event.text != 0))
    return std::nullopt;
  const bool shift = event.modifiers & mod_shift;
  KeyEvent k = event;
  const PcKeyInfo& info = pc_key_info(event.key);
  if (key_report) {
    if (k.text == 0)
      k.text = layout.character_at(info.scan, shift);
    k.physical = true;
    // The level of the reported key that types the text.
    if (dos != nullptr && k.text != 0) {
      if (const LayoutKey* here = first_at(layout.keys_typing(k.text), info.scan)) {
        if (at_dos_level(k, *here, *dos))
          return k;  // no text: DOS's word at that key and Shift
        place(k, *here, true);
      }
    }
  } else {
    // Text sent as bytes (a legacy terminal, a paste): the key is the one the
    // layout types the character on.
    if (k.text == 0) {
      const char us = shift ? info.shifted : info.plain;
      k.text = us >= 0x20 && us < 0x7F ? static_cast<char32_t>(us) : 0;
    }
    if (k.text != 0 && dos != nullptr) {
      if (const LayoutKey* key = dos_choice(layout.keys_typing(k.text), k.text, *dos)) {
        place(k, *key, true);
        return k;
      }
    }
    if (k.text != 0) {
      if (const std::optional<LayoutKey> key = layout.key_for(k.text))
        place(k, *key, false);
    }
  }
  if (k.text == 0)
    return std::nullopt;
  return k;
}

void apply_layout_event(const TermEvent& event, bool protocol_reports_positions,
                        const KeyboardLayout& layout, DosKeyboard& keyboard) {
  if (event.kind != TermEvent::key) {
    apply_term_event(event, keyboard);
    return;
  }
  // Under the kitty protocol a key report names the key's position and the
  // modifiers held; the decoder's keystroke reads its code as the same
  // character sent as bytes would be (< as Shift and the comma key).
  const bool key_report =
      protocol_reports_positions && event.from_key_report && event.report_key != PcKey::none;
  TermEvent placed = event;
  if (key_report) {
    placed.keystroke.key = event.report_key;
    placed.keystroke.modifiers = event.report_modifiers;
  }
  if (layout.has_table()) {
    if (const std::optional<KeyEvent> k =
            layout_keystroke(placed.keystroke, key_report, layout, keyboard.layout())) {
      keyboard.key(*k);
      return;
    }
  }
  if (protocol_reports_positions)
    placed.keystroke.physical = placed.keystroke.key != PcKey::none;
  apply_term_event(placed, keyboard);
}

const DosLayout* dos_layout_for(const KeyboardLayout& layout) {
  const std::optional<LayoutName> name = parse_layout_name(layout.name());
  return name ? dos_layout_for_xkb(name->layout, name->variant) : nullptr;
}
