// The post-step of the terminal's input: each decoded key event placed on the
// user's layout before the DOS keyboard takes it.
#include "ui/console/terminal/layout_input.h"

std::optional<KeyEvent> layout_keystroke(const KeyEvent& event, bool protocol_reports_positions,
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
  if (protocol_reports_positions && !kitty_102nd) {
    if (k.text == 0)
      k.text = layout.character_at(info.scan, shift);
    k.physical = true;
  } else {
    if (k.text == 0) {
      const char us = shift ? info.shifted : info.plain;
      k.text = us >= 0x20 && us < 0x7F ? static_cast<char32_t>(us) : 0;
    }
    if (k.text != 0) {
      if (const std::optional<LayoutKey> key = layout.key_for(k.text)) {
        k.key = pc_key_for_scan(key->scan, false);
        k.physical = true;
        // The level the layout types it on, where Ctrl or Alt do not decide.
        if (!(k.modifiers & (mod_ctrl | mod_alt)))
          k.modifiers = (key->shift ? mod_shift : mod_none) | (key->altgr ? mod_altgr : mod_none);
      }
    }
  }
  if (k.text == 0)
    return std::nullopt;
  return k;
}

void apply_layout_event(const TermEvent& event, bool protocol_reports_positions,
                        const KeyboardLayout& layout, DosKeyboard& keyboard) {
  if (event.kind == TermEvent::key && layout.has_table()) {
    if (const std::optional<KeyEvent> k =
            layout_keystroke(event.keystroke, protocol_reports_positions, layout)) {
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
