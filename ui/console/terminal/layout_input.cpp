// The post-step of the terminal's input: each decoded key event placed on the
// user's layout before the BIOS keyboard takes it.
#include "ui/console/terminal/layout_input.h"

#include "ui/console/layout_word.h"

std::optional<KeyEvent> layout_keystroke(const KeyEvent& event, bool key_is_physical,
                                         const KeyboardLayout& layout) {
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
  // decoder reads as Shift and the comma or period key.
  const bool kitty_102nd = (event.key == PcKey::comma || event.key == PcKey::period) && shift;
  if (key_is_physical && !kitty_102nd) {
    if (k.text == 0)
      k.text = layout.character_at(info.scan, shift);
  } else {
    if (k.text == 0) {
      const char us = shift ? info.shifted : info.plain;
      k.text = us >= 0x20 && us < 0x7F ? static_cast<char32_t>(us) : 0;
    }
    if (k.text != 0)
      if (const std::optional<LayoutKey> key = layout.key_for(k.text))
        k.key = pc_key_for_scan(key->scan, false);
  }
  if (k.text == 0)
    return std::nullopt;
  return k;
}

void apply_layout_event(const TermEvent& event, bool key_is_physical, const KeyboardLayout& layout,
                        BiosKeyboard& keyboard) {
  // Without a table the US layout changes nothing, except where the source
  // named the key's position: its characters then follow the layout rules.
  const bool placed = layout.has_table() || event.key_is_physical;
  const std::optional<KeyEvent> k =
      event.kind == TermEvent::key && placed
          ? layout_keystroke(event.keystroke, key_is_physical || event.key_is_physical, layout)
          : std::nullopt;
  if (!k) {
    apply_term_event(event, keyboard);
    return;
  }
  if (const std::optional<std::uint16_t> word = layout_keystroke_word(*k, keyboard.shift_flags()))
    keyboard.store(*word);
}
