#include "ui/console/terminal/layout_input.h"

#include "ui/console/key_code.h"
#include "ui/console/layout_word.h"

namespace {

// The character a US key types at the Shift level given, 0 for none.
char32_t us_character(PcKey key, bool shift) {
  if (pc_key_scan(key) == 0)
    return 0;
  const std::optional<std::uint16_t> word =
      bios_stored_word(key, shift ? mod_shift : mod_none, false, false);
  const auto c = word ? static_cast<char32_t>(low_byte(*word)) : 0;
  return c >= 0x20 && c < 0x7F ? c : 0;
}

}  // namespace

std::optional<LayoutKeystroke> layout_keystroke(const TermEvent& event, bool key_is_physical,
                                                const KeyboardLayout& layout) {
  if (event.kind != TermEvent::key || !layout.has_table())
    return std::nullopt;
  const bool shift = event.modifiers & mod_shift;
  LayoutKeystroke k{event.pc_key, event.modifiers, event.text};
  // kitty names the 102nd key by its US characters < and >, which read as
  // Shift and the comma or period key: those are placed by the layout.
  const bool kitty_102nd = (event.pc_key == PcKey::comma || event.pc_key == PcKey::period) && shift;
  if (key_is_physical && !kitty_102nd) {
    if (k.character == 0)
      k.character = layout.character_at(pc_key_scan(event.pc_key), shift);
  } else {
    if (k.character == 0)
      k.character = us_character(event.pc_key, shift);
    if (k.character != 0)
      if (const std::optional<LayoutKey> key = layout.key_for(k.character))
        k.physical = character_key_for_scan(key->scan);
  }
  if (k.character == 0)
    return std::nullopt;
  return k;
}

void apply_layout_event(const TermEvent& event, bool key_is_physical, const KeyboardLayout& layout,
                        BiosKeyboard& keyboard) {
  const std::optional<LayoutKeystroke> k = layout_keystroke(event, key_is_physical, layout);
  if (!k) {
    apply_term_event(event, keyboard);
    return;
  }
  if (const std::optional<std::uint16_t> word =
          layout_keystroke_word(k->physical, k->modifiers, k->character, keyboard.shift_flags()))
    keyboard.store(*word);
}
