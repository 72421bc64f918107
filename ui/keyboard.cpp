// Keyboard input through the BIOS keyboard service: a key reader that never
// waits, turns Ctrl-Break into the confirmation box and hands out one code for
// keys the keyboard has twice.
#include "ui/keyboard.h"

#include <bitset>

#include "ui/console/bios_keyboard.h"
#include "ui/console/dos_keyboard.h"
#include "ui/console/pc_console.h"
#include "ui/frames.h"

namespace {

bool enhanced(char keyboard_type) {
  return keyboard_type == 'E';
}

// The numeric pad's operators take the scan code of their main-block twin.
struct OperatorScan {
  std::uint8_t character, scan;
};
constexpr OperatorScan operator_scans[] = {{'*', 0x09}, {'+', 0x0D}, {'-', 0x0C}};

}  // namespace

KeyCode normalise_key(std::uint16_t as_read) {
  std::uint8_t scan = static_cast<std::uint8_t>(high_byte(as_read));
  std::uint8_t character = static_cast<std::uint8_t>(low_byte(as_read));
  // Gray keys (char E0h) look like the numeric pad's with NumLock off.
  if (character == 0xE0)
    return make_key(scan, 0x00);
  // Pad Enter and Pad / read with 10h carry scan E0h; scan 45h is taken the
  // same way (a scan code test, not a test for the letter 'E').
  if (scan == 0xE0 || scan == 0x45)
    return make_key(character == '/' ? 0x35 : 0x1C, character);
  for (const OperatorScan& op : operator_scans) {
    if (character == op.character)
      return make_key(op.scan, character);
  }
  return as_read;
}

namespace {

using KeySet = std::bitset<0x10000>;

// Every word some keystroke makes the BIOS store.
KeySet stored_words() {
  KeySet stored;
  for (auto key = PcKey::a; key < PcKey::count;
       key = static_cast<PcKey>(static_cast<int>(key) + 1)) {
    for (const unsigned modifier : {mod_none, mod_shift, mod_ctrl, mod_alt}) {
      for (const bool num_lock : {false, true}) {
        for (const bool caps_lock : {false, true}) {
          if (const auto word = bios_stored_word(key, modifier, num_lock, caps_lock)) {
            stored.set(*word);
          }
        }
      }
    }
    // A layout's character may come on any key's scan code (a dead key's
    // accent takes the next key's). Its α (E0h) or ≡ (F0h) would read as a
    // gray key or a fill-in, so they count as none.
    if (const PcKeyInfo& info = pc_key_info(key); info.scan != 0) {
      for (unsigned character = 1; character <= 0xFF; ++character) {
        if (character != 0xE0 && character != 0xF0) {
          stored.set(make_key(info.scan, static_cast<std::uint8_t>(character)));
        }
      }
    }
  }
  // What each DOS layout's own table stores, which may differ from the BIOS
  // (KEYB stores Alt+[ as 1A00h, no fill-in).
  for (const DosLayout& layout : dos_layouts()) {
    for (auto key = PcKey::a; key < PcKey::count;
         key = static_cast<PcKey>(static_cast<int>(key) + 1)) {
      for (const unsigned modifiers : {0u, 1u * mod_shift, 1u * mod_ctrl, 1u * mod_alt,
                                       1u * mod_altgr, mod_altgr | mod_shift}) {
        for (const unsigned locks : {0u, 1u * shift_num_lock, 1u * shift_caps_lock,
                                     1u * (shift_num_lock | shift_caps_lock)}) {
          const KeyEvent press{key, modifiers, 0, false, true};
          if (const auto word = dos_stored_word(press, static_cast<std::uint8_t>(locks), &layout)) {
            stored.set(*word);
          }
        }
      }
    }
  }
  for (unsigned character = 1; character <= 0xFF; ++character) {
    stored.set(character);
  }
  return stored;
}

struct ReadableKeys {
  KeySet read[2];   // as the service returns them: standard, enhanced
  KeySet given[2];  // as get_key hands them out
};

const ReadableKeys& readable_keys() {
  static const ReadableKeys keys = [] {
    ReadableKeys result;
    const KeySet stored = stored_words();
    for (std::uint32_t word = 1; word <= 0xFFFF; ++word) {
      if (!stored.test(word)) {
        continue;
      }
      const std::optional<std::uint16_t> as_read[2] = {
          standard_read_rule(static_cast<std::uint16_t>(word)),
          enhanced_read_rule(static_cast<std::uint16_t>(word))};
      for (int enhanced_service = 0; enhanced_service < 2; ++enhanced_service) {
        if (as_read[enhanced_service]) {
          result.read[enhanced_service].set(*as_read[enhanced_service]);
          result.given[enhanced_service].set(normalise_key(*as_read[enhanced_service]));
        }
      }
    }
    return result;
  }();
  return keys;
}

}  // namespace

bool keystroke_reads_as(std::uint16_t word, char keyboard_type) {
  return readable_keys().read[enhanced(keyboard_type) ? 1 : 0].test(word);
}

bool get_key_gives(KeyCode key, char keyboard_type) {
  return readable_keys().given[enhanced(keyboard_type) ? 1 : 0].test(key);
}

int key_ready(char keyboard_type) {
  std::uint16_t ax = 0;
  return console().key_check(enhanced(keyboard_type), ax) ? 1 : 0;
}

int get_key(KeyCode* key, std::uint16_t* raw_scan, char keyboard_type) {
  if (key_ready(keyboard_type) == 0)
    return 0;
  std::uint16_t word = console().key_read(enhanced(keyboard_type));
  // A declined Ctrl-Break reads on, waiting this time: the user is at the keys.
  while (word == 0) {
    ctrl_break_prompt();
    word = console().key_read(enhanced(keyboard_type));
  }
  *key = normalise_key(word);
  *raw_scan = high_byte(word);
  return 1;
}

std::uint16_t read_shift_flags() {
  return console().key_shift_flags();
}

std::uint16_t find_key(KeyCode key, KeyList list) {
  std::size_t count = list.size() > 0xFFFF ? 0xFFFF : list.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (list[i] == key)
      return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

namespace {
void peek_key(bool enhanced_service, std::uint16_t* scan, std::uint16_t* character) {
  std::uint16_t ax = 0;
  while (!console().key_check(enhanced_service, ax)) {
  }
  *scan = high_byte(ax);
  *character = low_byte(ax);
}
}  // namespace

void peek_key_enhanced(std::uint16_t* scan, std::uint16_t* character) {
  peek_key(true, scan, character);
}

void peek_key_standard(std::uint16_t* scan, std::uint16_t* character) {
  peek_key(false, scan, character);
}

void read_extended_shift_flags(std::uint16_t* shift, std::uint16_t* extended) {
  std::uint16_t flags = console().key_extended_shift_flags();
  *shift = low_byte(flags);
  *extended = high_byte(flags);
}
