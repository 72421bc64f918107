// KeyboardEvents into the DOS keyboard. The browser names the physical key
// (code), what the user's layout typed there (key) and the modifiers; with a
// DOS layout's table the key and the level decide, as under KEYB, and without
// one the typed character goes to the DOS rules, as the Windows console's
// records do.
#include "ui/console/browser_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "ui/console/bios_keyboard.h"
#include "ui/console/utf8.h"

namespace {

struct CodeKey {
  std::string_view code;
  PcKey key;
};
// The codes that are not "Key" + letter, "Digit" + digit, "Numpad" + digit or
// a function key's own name. IntlRo and IntlYen (the ABNT2 and JIS keys) have
// no key on the 102-key board: their characters come by the typed text.
constexpr CodeKey named_codes[] = {
    {"Backquote", PcKey::grave},
    {"Minus", PcKey::minus},
    {"Equal", PcKey::equals},
    {"BracketLeft", PcKey::left_bracket},
    {"BracketRight", PcKey::right_bracket},
    {"Backslash", PcKey::backslash},
    {"Semicolon", PcKey::semicolon},
    {"Quote", PcKey::apostrophe},
    {"Comma", PcKey::comma},
    {"Period", PcKey::period},
    {"Slash", PcKey::slash},
    {"IntlBackslash", PcKey::extra_backslash},
    {"Space", PcKey::space},
    {"Tab", PcKey::tab},
    {"Enter", PcKey::enter},
    {"Backspace", PcKey::backspace},
    {"Escape", PcKey::esc},
    {"Insert", PcKey::gray_insert},
    {"Delete", PcKey::gray_delete},
    {"Home", PcKey::gray_home},
    {"End", PcKey::gray_end},
    {"PageUp", PcKey::gray_page_up},
    {"PageDown", PcKey::gray_page_down},
    {"ArrowUp", PcKey::gray_up},
    {"ArrowDown", PcKey::gray_down},
    {"ArrowLeft", PcKey::gray_left},
    {"ArrowRight", PcKey::gray_right},
    {"NumpadDecimal", PcKey::pad_dot},
    {"NumpadMultiply", PcKey::pad_star},
    {"NumpadSubtract", PcKey::pad_minus},
    {"NumpadAdd", PcKey::pad_plus},
    {"NumpadDivide", PcKey::pad_slash},
    {"NumpadEnter", PcKey::pad_enter},
    {"PrintScreen", PcKey::print_screen},
    {"Pause", PcKey::pause},
    {"CapsLock", PcKey::caps_lock},
    {"NumLock", PcKey::num_lock},
    {"ScrollLock", PcKey::scroll_lock},
    {"ShiftLeft", PcKey::left_shift},
    {"ShiftRight", PcKey::right_shift},
    {"ControlLeft", PcKey::left_ctrl},
    {"ControlRight", PcKey::right_ctrl},
    {"AltLeft", PcKey::left_alt},
    {"AltRight", PcKey::right_alt},
};

// The one character a KeyboardEvent.key names; 0 for a named key ("Enter",
// "Dead", "Unidentified"), several characters, or a control.
char32_t typed_character(std::string_view key) {
  if (key.empty())
    return 0;
  char32_t c = 0;
  const std::size_t length = decode_utf8(key, c);
  if (length != key.size())
    return 0;
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  return control ? 0 : c;
}

// The keypad keys whose word NumLock picks: digit or cursor key.
bool is_numlock_key(PcKey key) {
  return key >= PcKey::pad_7 && key <= PcKey::pad_dot;
}

// The modifier keys, each one bit of BrowserKeyboard's held set, with the
// bits of the enhanced keyboard's second shift byte (function 12h, AH) they
// drive: left Ctrl 01h, left Alt 02h, right Ctrl 04h, right Alt 08h.
struct ModifierKey {
  PcKey key;
  std::uint8_t extended;
};
constexpr ModifierKey modifier_keys[] = {
    {PcKey::left_shift, 0x00}, {PcKey::right_shift, 0x00}, {PcKey::left_ctrl, 0x01},
    {PcKey::right_ctrl, 0x04}, {PcKey::left_alt, 0x02},    {PcKey::right_alt, 0x08},
};

unsigned held_bit(PcKey key) {
  for (std::size_t i = 0; i < std::size(modifier_keys); ++i) {
    if (modifier_keys[i].key == key)
      return 1u << i;
  }
  return 0;
}

std::uint8_t lock_flags(unsigned locks) {
  std::uint8_t flags = 0;
  if (locks & browser_caps_lock)
    flags |= shift_caps_lock;
  if (locks & browser_num_lock)
    flags |= shift_num_lock;
  if (locks & browser_scroll_lock)
    flags |= shift_scroll_lock;
  return flags;
}

// A browser's modifier bits as the DOS keyboard's. AltGraph is AltGr alone:
// Windows browsers add Ctrl and Alt to it.
unsigned dos_modifiers(unsigned modifiers) {
  const unsigned shift = (modifiers & browser_shift) ? mod_shift : mod_none;
  if (modifiers & browser_altgraph)
    return shift | mod_altgr;
  unsigned m = shift;
  if (modifiers & browser_ctrl)
    m |= mod_ctrl;
  if (modifiers & browser_alt)
    m |= mod_alt;
  return m;
}

}  // namespace

PcKey pc_key_for_code(std::string_view code) {
  for (const CodeKey& named : named_codes) {
    if (named.code == code)
      return named.key;
  }
  // The rest spell the key table's own names after a prefix: KeyA is "A",
  // Digit7 "7", Numpad7 "Pad 7", F11 "F11".
  const auto suffix = [&](std::string_view prefix) {
    return code.starts_with(prefix) ? code.substr(prefix.size()) : std::string_view();
  };
  if (const std::string_view letter = suffix("Key");
      letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z')
    return pc_key_from_name(letter);
  if (const std::string_view digit = suffix("Digit");
      digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')
    return pc_key_from_name(digit);
  if (const std::string_view digit = suffix("Numpad");
      digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')
    return pc_key_from_name(std::string("Pad ") + digit[0]);
  if (const std::string_view number = suffix("F"); !number.empty()) {
    const PcKey key = pc_key_from_name(code);
    return key >= PcKey::f1 && key <= PcKey::f12 ? key : PcKey::none;
  }
  return PcKey::none;
}

void BrowserKeyboard::event(const BrowserKeyEvent& event) {
  const PcKey key = pc_key_for_code(event.code);
  const PcKeyInfo& info = pc_key_info(key);

  // The modifier keys held: the keys' own downs and ups, with what the
  // browser says is held on every event (a key let go in another window
  // sends its keyup there), but for a modifier key's own keydown, whose
  // report may come from before it. One reported but never seen going down
  // was held when the page got the focus.
  if (const unsigned bit = held_bit(key))
    held_ = event.release ? held_ & ~bit : held_ | bit;
  const auto report = [&](bool held, PcKey left, PcKey right) {
    const unsigned both = held_bit(left) | held_bit(right);
    if (!event.release && (key == left || key == right))
      return;
    if (!held)
      held_ &= ~both;
    else if ((held_ & both) == 0)
      held_ |= held_bit(left);
  };
  report(event.modifiers & browser_shift, PcKey::left_shift, PcKey::right_shift);
  report(event.modifiers & browser_ctrl, PcKey::left_ctrl, PcKey::right_ctrl);
  // AltGr on Linux is AltGraph without Alt, its key still down.
  report(event.modifiers & (browser_alt | browser_altgraph), PcKey::left_alt, PcKey::right_alt);

  // The locks: the browser's own state counts where it changed since its
  // last report (toggled in another window, or by this very key on a
  // platform that reports the toggle with the keydown); else a lock key's
  // first down toggles its lock, as under DOS.
  const std::uint8_t reported = lock_flags(event.locks);
  const auto changed = static_cast<std::uint8_t>(reported ^ reported_locks_);
  reported_locks_ = reported;
  std::uint8_t toggle = 0;
  if (info.lock_bit != 0) {
    if (!event.release) {
      if (!(held_locks_ & info.lock_bit) && !event.repeat && !(changed & info.lock_bit))
        toggle = info.lock_bit;
      held_locks_ |= info.lock_bit;
    } else {
      held_locks_ &= static_cast<std::uint8_t>(~info.lock_bit);
    }
  }
  keyboard_.shift_state(changed, reported, toggle);
  update_shift_bytes();

  // The Meta keys (Windows, Command) have no PC key: what they make is the
  // host's, not a keystroke with no modifier.
  if (event.release || info.shift_bit != 0 || info.lock_bit != 0 ||
      (event.modifiers & browser_meta))
    return;
  if (const std::optional<KeyEvent> press = key_event(event, key))
    keyboard_.key(*press);
}

std::optional<KeyEvent> BrowserKeyboard::key_event(const BrowserKeyEvent& event, PcKey key) const {
  unsigned modifiers = dos_modifiers(event.modifiers);
  const DosLayout* layout = keyboard_.layout();
  if (layout != nullptr && find_dos_key(*layout, key) != nullptr) {
    // The DOS layout's table gives the word for the key and the level,
    // whatever the browser's layout types there; dead keys and CapsLock are
    // the table's.
    return KeyEvent{key, modifiers, 0, false, true};
  }
  const char32_t text = typed_character(event.key);
  if (text == 0 && event.key == "Dead")
    return std::nullopt;  // the host composes: the next key types the result
  if (is_numlock_key(key) && !(modifiers & (mod_ctrl | mod_alt))) {
    // What the host's NumLock made of the key (a digit, or "Home") decides,
    // whatever DOS's NumLock says: the BIOS gives the digit when NumLock and
    // Shift differ.
    const bool num_lock = keyboard_.shift_flags() & shift_num_lock;
    modifiers &= ~(mod_shift | mod_altgr);
    if ((text != 0) != num_lock)
      modifiers |= mod_shift;
  }
  if (key == PcKey::none && text == 0)
    return std::nullopt;
  return KeyEvent{key, modifiers, text, false, key != PcKey::none};
}

void BrowserKeyboard::update_shift_bytes() {
  std::uint8_t flags = 0, extended = held_locks_;
  for (std::size_t i = 0; i < std::size(modifier_keys); ++i) {
    if (held_ & (1u << i)) {
      flags |= pc_key_info(modifier_keys[i].key).shift_bit;
      extended |= modifier_keys[i].extended;
    }
  }
  keyboard_.shift_state(shift_left | shift_right | shift_ctrl | shift_alt, flags);
  keyboard_.extended_shift_state(extended);
}

void BrowserKeyboard::blur() {
  held_ = 0;
  held_locks_ = 0;
  update_shift_bytes();
}

// ---------------------------------------------------------------------------
// The layout map.

namespace {

// A real map has some fifty keys; past this it is not a layout map.
constexpr std::size_t max_map_bytes = 16 * 1024;

// The spacing accents a layout map gives for dead keys, as the DOS layouts'
// code pages write them.
char32_t accent_form(char32_t c) {
  switch (c) {
    case U'\u00B4':  // acute
      return U'\'';
    case U'\u00A8':  // diaeresis
      return U'"';
    case U'\u02C6':
      return U'^';
    case U'\u02DC':
      return U'~';
    default:
      return c;
  }
}

// What the layout types on the key alone, or the accent of its dead key
// there; 0 for nothing.
char32_t plain_character(const DosLayout& layout, PcKey key) {
  const DosKeyRow* row = find_dos_key(layout, key);
  if (row == nullptr)
    return 0;
  const std::uint16_t word = row->word[static_cast<std::size_t>(DosLevel::plain)];
  if (word != 0)
    return dos_code_page_char(static_cast<std::uint8_t>(word & 0xFF), layout.code_page);
  const DosDeadKey* dead = find_dos_dead_key(layout, key, DosLevel::plain);
  return dead ? accent_form(dos_code_page_char(dead->accent, layout.code_page)) : 0;
}

}  // namespace

const DosLayout* dos_layout_for_layout_map(std::string_view lines) {
  // One character a key, the first line that names the key.
  std::array<char32_t, static_cast<std::size_t>(PcKey::count)> typed{};
  lines = lines.substr(0, max_map_bytes);
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      continue;
    const PcKey key = pc_key_for_code(line.substr(0, equals));
    const char32_t c = accent_form(typed_character(line.substr(equals + 1)));
    char32_t& slot = typed[static_cast<std::size_t>(key)];
    if (key != PcKey::none && c != 0 && slot == 0)
      slot = c;
  }
  const auto score = [&](const DosLayout& layout) {
    int matches = 0;
    for (std::size_t k = 1; k < typed.size(); ++k) {
      if (typed[k] != 0 && plain_character(layout, static_cast<PcKey>(k)) == typed[k])
        ++matches;
    }
    return matches;
  };
  const DosLayout* us = find_dos_layout("us");
  int best_score = us ? score(*us) : 0;
  const DosLayout* best = nullptr;
  for (const DosLayout& layout : dos_layouts()) {
    if (&layout == us)
      continue;
    if (const int s = score(layout); s > best_score) {
      best_score = s;
      best = &layout;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// The keys the browser keeps.

namespace {

// Chromium's reserved shortcuts: new window, new tab and close tab with Ctrl,
// and with Ctrl+Shift (the same DOS words: Ctrl comes before Shift), and the
// next and previous tab on Ctrl+Tab and Ctrl+Shift+Tab. Full screen with the
// keyboard locked hands them to the page.
struct KeptStroke {
  PcKey key;
  unsigned modifiers;
};
constexpr KeptStroke kept_strokes[] = {
    {PcKey::n, mod_ctrl},   {PcKey::n, mod_ctrl | mod_shift},
    {PcKey::t, mod_ctrl},   {PcKey::t, mod_ctrl | mod_shift},
    {PcKey::w, mod_ctrl},   {PcKey::w, mod_ctrl | mod_shift},
    {PcKey::tab, mod_ctrl}, {PcKey::tab, mod_ctrl | mod_shift},
};

}  // namespace

bool browser_keeps(KeyCode word) {
  for (const KeptStroke& stroke : kept_strokes) {
    const std::optional<std::uint16_t> stored =
        bios_stored_word(stroke.key, stroke.modifiers, false, false);
    if (stored && (word == *stored || word == enhanced_read_rule(*stored)))
      return true;
  }
  return false;
}
