// Key codes 1-88 are the set-1 make codes of the PC block; the gray keys and
// the E0 keys have codes of their own.
#include "ui/console/vt/vt_key_map.h"

#include <algorithm>

namespace {

struct GrayCode {
  unsigned code;
  PcKey key;
};
constexpr GrayCode gray_codes[] = {
    {96, PcKey::pad_enter},       {97, PcKey::right_ctrl},    {98, PcKey::pad_slash},
    {99, PcKey::print_screen},    {100, PcKey::right_alt},    {102, PcKey::gray_home},
    {103, PcKey::gray_up},        {104, PcKey::gray_page_up}, {105, PcKey::gray_left},
    {106, PcKey::gray_right},     {107, PcKey::gray_end},     {108, PcKey::gray_down},
    {109, PcKey::gray_page_down}, {110, PcKey::gray_insert},  {111, PcKey::gray_delete},
    {119, PcKey::pause},
};

bool is_f_key(PcKey key) {
  return key >= PcKey::f1 && key <= PcKey::f12;
}

// The right Alt key is AltGr where the DOS layout has a third level.
bool has_altgr(const DosLayout* layout) {
  return layout != nullptr &&
         std::any_of(layout->keys.begin(), layout->keys.end(), [](const DosKeyRow& row) {
           return row.word[static_cast<std::size_t>(DosLevel::altgr)] != 0 ||
                  row.word[static_cast<std::size_t>(DosLevel::shift_altgr)] != 0;
         });
}

}  // namespace

PcKey pc_key_for_linux_code(unsigned code) {
  if (code >= 1 && code <= 88)
    return pc_key_for_scan(static_cast<std::uint8_t>(code), false);
  for (const GrayCode& g : gray_codes)
    if (g.code == code)
      return g.key;
  return PcKey::none;
}

std::uint8_t vt_leds_for(std::uint8_t shift_flags) {
  // LED_SCR 1, LED_NUM 2, LED_CAP 4.
  return static_cast<std::uint8_t>(((shift_flags & shift_scroll_lock) ? 1 : 0) |
                                   ((shift_flags & shift_num_lock) ? 2 : 0) |
                                   ((shift_flags & shift_caps_lock) ? 4 : 0));
}

unsigned VtKeyMap::modifiers(const DosKeyboard& keyboard) const {
  const auto held = [&](PcKey k) { return down_[static_cast<std::size_t>(k)]; };
  unsigned m = mod_none;
  if (held(PcKey::left_shift) || held(PcKey::right_shift))
    m |= mod_shift;
  if (held(PcKey::left_ctrl) || held(PcKey::right_ctrl))
    m |= mod_ctrl;
  if (held(PcKey::left_alt))
    m |= mod_alt;
  if (held(PcKey::right_alt))
    m |= has_altgr(keyboard.layout()) ? mod_altgr : mod_alt;
  return m;
}

// Function 12h's AH: left Ctrl, left Alt, right Ctrl, right Alt, then the
// locks held.
std::uint8_t VtKeyMap::extended_flags() const {
  constexpr struct {
    PcKey key;
    std::uint8_t bit;
  } bits[] = {{PcKey::left_ctrl, 0x01}, {PcKey::left_alt, 0x02},    {PcKey::right_ctrl, 0x04},
              {PcKey::right_alt, 0x08}, {PcKey::scroll_lock, 0x10}, {PcKey::num_lock, 0x20},
              {PcKey::caps_lock, 0x40}};
  std::uint8_t flags = 0;
  for (const auto& b : bits)
    if (down_[static_cast<std::size_t>(b.key)])
      flags |= b.bit;
  return flags;
}

void VtKeyMap::key(PcKey key, bool release, DosKeyboard& keyboard) {
  // No character: the DOS layout makes it from the key's position.
  keyboard.key(KeyEvent{key, modifiers(keyboard), 0, release, true});
}

VtKeyMap::Action VtKeyMap::feed(std::uint8_t byte, DosKeyboard& keyboard, bool drop_keys) {
  Action action;
  if (long_code_bytes_ > 0) {
    --long_code_bytes_;
    return action;
  }
  const unsigned code = byte & 0x7F;
  const bool release = (byte & 0x80) != 0;
  if (code == 0) {
    long_code_bytes_ = 2;
    return action;
  }
  const PcKey key = pc_key_for_linux_code(code);
  if (key == PcKey::none)
    return action;
  const auto index = static_cast<std::size_t>(key);
  const PcKeyInfo& info = pc_key_info(key);
  const bool was_down = down_[index];
  down_[index] = !release;
  if (info.shift_bit != 0) {
    if (release || !was_down)
      this->key(key, release, keyboard);
    keyboard.extended_shift_state(
        static_cast<std::uint8_t>((keyboard.extended_shift_flags() & 0x80) | extended_flags()));
    return action;
  }
  if (info.lock_bit != 0) {
    // A lock key's repeats do not toggle it again.
    if (!release && !was_down)
      this->key(key, false, keyboard);
    keyboard.extended_shift_state(
        static_cast<std::uint8_t>((keyboard.extended_shift_flags() & 0x80) | extended_flags()));
    return action;
  }
  if (release)
    return action;  // a repeat arrives as another press; a release stores nothing
  const unsigned mods = modifiers(keyboard);
  if (is_f_key(key) && (mods & mod_ctrl) && (mods & (mod_alt | mod_altgr))) {
    action.switch_to_console = static_cast<int>(key) - static_cast<int>(PcKey::f1) + 1;
    return action;
  }
  if (key == PcKey::pause && (mods & mod_ctrl)) {
    action.ctrl_break = true;
    if (!drop_keys)
      keyboard.ctrl_break();
    return action;
  }
  if (!drop_keys)
    this->key(key, false, keyboard);
  return action;
}

void VtKeyMap::release_all(DosKeyboard& keyboard) {
  for (std::size_t i = 0; i < down_.size(); ++i) {
    const auto key = static_cast<PcKey>(i);
    if (down_[i] && pc_key_info(key).shift_bit != 0)
      this->key(key, true, keyboard);
  }
  down_.reset();
  keyboard.extended_shift_state(static_cast<std::uint8_t>(keyboard.extended_shift_flags() & 0x80));
}
