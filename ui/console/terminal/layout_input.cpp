// The post-step of the terminal's input: each decoded key event placed on the
// user's layout before the DOS keyboard takes it.
#include "ui/console/terminal/layout_input.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

namespace {

constexpr std::uint8_t extra_key_scan = 0x56;  // the 102nd key

bool ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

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

// The keys of `keys` with one of the scan codes.
std::vector<LayoutKey> on_keys(std::span<const LayoutKey> keys,
                               std::initializer_list<std::uint8_t> scans) {
  std::vector<LayoutKey> on;
  std::copy_if(keys.begin(), keys.end(), std::back_inserter(on), [&](const LayoutKey& key) {
    return std::find(scans.begin(), scans.end(), key.scan) != scans.end();
  });
  return on;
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

// kitty reports the real Shift and CapsLock: on the key the host typed the
// text on, off AltGr, the DOS table's word at that Shift, CapsLock's columns
// included, is the one stored, whatever level the host's own CapsLock typed
// the text on (French CapsLock+1: the host's &, DOS's 1). False where the
// level must be named: AltGr, Ctrl or Alt, a key the table lacks.
bool at_dos_level(KeyEvent& k, const LayoutKey& key, const DosLayout& dos) {
  if (key.altgr || (k.modifiers & (mod_ctrl | mod_alt)) || !find_dos_key(dos, key_at(key)))
    return false;
  // The decoder reads a key code that is a shifted US character (&, +, <) as
  // Shift held. Such a key is no letter, so the host's CapsLock leaves it
  // alone and the level it typed on is the real Shift; on a letter's key the
  // reported Shift is.
  const bool ascii_symbol = k.text < 0x80 && !ascii_letter(k.text);
  const bool shift = ascii_symbol ? key.shift : (k.modifiers & mod_shift) != 0;
  k.key = key_at(key);
  k.physical = true;
  k.modifiers = shift ? mod_shift : mod_none;
  k.text = 0;
  k.level = false;
  return true;
}

}  // namespace

std::optional<KeyEvent> layout_keystroke(const KeyEvent& event, bool protocol_reports_positions,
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
  // kitty's base key for the 102nd key is its US character < or >, which the
  // decoder reads as Shift and the comma or period key; without Shift where
  // the key's own character is no shifted US one (British \\, Dutch ]), and
  // then the host types that character on the 102nd key, not on the comma key.
  const auto host_types_on = [&](std::uint8_t scan) {
    return event.text != 0 && !on_keys(layout.keys_typing(event.text), {scan}).empty();
  };
  const bool kitty_102nd = (event.key == PcKey::comma || event.key == PcKey::period) &&
                           (shift || (protocol_reports_positions && host_types_on(extra_key_scan) &&
                                      !host_types_on(info.scan)));
  // A key kitty reports, not text sent as bytes (a paste): bytes decode as
  // the US key that types them, which a report of another key, or of CapsLock
  // changing the text's case, is not. Only a report says the real Shift.
  const std::optional<UsKeyFor> typed_by = us_key_typing(event.text);
  const bool key_report =
      protocol_reports_positions &&
      (event.text == 0 || !typed_by || typed_by->key != event.key || typed_by->shifted != shift);
  if (protocol_reports_positions && !kitty_102nd) {
    if (k.text == 0)
      k.text = layout.character_at(info.scan, shift);
    k.physical = true;
    // The level of the reported key that types the text.
    if (dos != nullptr && k.text != 0) {
      const std::vector<LayoutKey> here = on_keys(layout.keys_typing(k.text), {info.scan});
      if (!here.empty() && key_report && at_dos_level(k, here.front(), *dos))
        return k;
      if (!here.empty())
        place(k, here.front(), true);
    }
  } else {
    if (k.text == 0) {
      const char us = shift ? info.shifted : info.plain;
      k.text = us >= 0x20 && us < 0x7F ? static_cast<char32_t>(us) : 0;
    }
    if (k.text != 0 && dos != nullptr) {
      std::span<const LayoutKey> typing = layout.keys_typing(k.text);
      std::vector<LayoutKey> keys(typing.begin(), typing.end());
      // kitty's < or > is that key or the 102nd.
      if (kitty_102nd && protocol_reports_positions)
        keys = on_keys(keys, {info.scan, extra_key_scan});
      if (const LayoutKey* key = dos_choice(keys, k.text, *dos)) {
        // kitty's comma, period and 102nd keys.
        if (kitty_102nd && key_report && at_dos_level(k, *key, *dos))
          return k;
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
  if (event.kind == TermEvent::key && layout.has_table()) {
    if (const std::optional<KeyEvent> k = layout_keystroke(
            event.keystroke, protocol_reports_positions, layout, keyboard.layout())) {
      keyboard.key(*k);
      return;
    }
  }
  if (event.kind == TermEvent::key && protocol_reports_positions) {
    TermEvent placed = event;
    placed.keystroke.physical = placed.keystroke.key != PcKey::none;
    apply_term_event(placed, keyboard);
    return;
  }
  apply_term_event(event, keyboard);
}

const DosLayout* dos_layout_for(const KeyboardLayout& layout) {
  const std::optional<LayoutName> name = parse_layout_name(layout.name());
  return name ? dos_layout_for_xkb(name->layout, name->variant) : nullptr;
}
