// The console of the tests: a key script feeds the BIOS keyboard one keystroke
// at a time, each key wait leaves a snapshot of the screen, and sound, time and
// exit become records and exceptions.
#include "ui/console/scripted_console.h"

#include <cstdio>

#include "ui/console/utf8.h"

namespace {

// The US-layout key that types a character; a line feed is Enter.
std::optional<UsKeyFor> key_that_types(std::uint8_t character) {
  return us_key_typing(character == '\n' ? U'\r' : character);
}

// What a US keyboard types on a key, as a terminal sends it beside the key:
// the main block's characters (CapsLock on letters), none with Ctrl or Alt.
char32_t us_text(PcKey key, unsigned modifiers, std::uint8_t shift_flags) {
  if (key < PcKey::a || key > PcKey::space || (modifiers & (mod_ctrl | mod_alt)))
    return 0;
  const PcKeyInfo& info = pc_key_info(key);
  const bool letter = key <= PcKey::z;
  const bool caps = letter && (shift_flags & shift_caps_lock);
  return static_cast<unsigned char>(((modifiers & mod_shift) != 0) != caps ? info.shifted
                                                                           : info.plain);
}

}  // namespace

ScriptedConsole& ScriptedConsole::press(PcKey key, unsigned modifiers) {
  script_.push_back(Step{Step::press, key, modifiers});
  return *this;
}

ScriptedConsole& ScriptedConsole::type(std::string_view text) {
  // ASCII (controls included) as it is; the rest through code page 437.
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t len = decode_utf8(text.substr(i), c);
    if (len == utf8_incomplete || len == utf8_invalid) {
      len = 1;  // not UTF-8: left out
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (std::optional<std::uint8_t> byte = unicode_to_cp437(c)) {
      bytes += static_cast<char>(*byte);
    }
    i += len;
  }
  for (char c : bytes) {
    auto character = static_cast<std::uint8_t>(c);
    if (std::optional<UsKeyFor> typing = key_that_types(character)) {
      press(typing->key, typing->shifted ? mod_shift : mod_none);
    } else {
      script_.push_back(Step{Step::text, PcKey::none, 0, 0, cp437_to_unicode(character)});
    }
  }
  return *this;
}

ScriptedConsole& ScriptedConsole::ctrl_break() {
  script_.push_back(Step{Step::ctrl_break});
  return *this;
}

ScriptedConsole& ScriptedConsole::shift_state(std::uint8_t flags) {
  script_.push_back(Step{Step::shift_flags, PcKey::none, 0, flags});
  return *this;
}

void ScriptedConsole::take_input(bool block) {
  if (!keyboard_.empty())
    return;
  if (script_.empty())
    throw ScriptEnded{};
  waits_.push_back(Snapshot{screen_, cursor_column(), cursor_row(), cursor_hidden()});
  // One keystroke per key wait, so every wait of the program has its snapshot.
  while (!script_.empty() && keyboard_.empty()) {
    Step step = script_.front();
    script_.pop_front();
    switch (step.kind) {
      case Step::press: {
        const char32_t text = us_text(step.key, step.modifiers, keyboard_.shift_flags());
        dos_keyboard_.key(KeyEvent{step.key, step.modifiers, text, false, true});
        dos_keyboard_.key(KeyEvent{step.key, step.modifiers, 0, true, true});
        break;
      }
      case Step::text:
        dos_keyboard_.key(KeyEvent{PcKey::none, mod_none, step.character});
        break;
      case Step::ctrl_break:
        dos_keyboard_.ctrl_break();
        break;
      case Step::shift_flags:
        dos_keyboard_.shift_state(0xFF, static_cast<std::uint8_t>(step.value));
        // A poll that does not wait sees the new state with no key waiting, as a
        // program that polls between keystrokes would.
        if (!block)
          return;
        break;
    }
  }
}

void ScriptedConsole::tone_on(unsigned hertz) {
  events_.push_back("tone " + std::to_string(hertz));
}
void ScriptedConsole::tone_off() {
  events_.push_back("silence");
}
void ScriptedConsole::bell() {
  events_.push_back("bell");
}
void ScriptedConsole::wait_milliseconds(unsigned milliseconds) {
  events_.push_back("delay " + std::to_string(milliseconds));
}
void ScriptedConsole::end_program(int status) {
  throw ConsoleExit{status};
}

std::string screen_row(const std::array<std::uint8_t, screen_bytes>& screen, int row) {
  std::string cells;
  for (int column = 0; column < screen_columns; ++column) {
    cells.push_back(static_cast<char>(screen[((row - 1) * screen_columns + column) * 2]));
  }
  // Byte 0 shows as a blank too; trailing blanks are dropped.
  std::size_t end = cells.find_last_not_of(std::string_view(" \0", 2));
  cells.resize(end == std::string::npos ? 0 : end + 1);
  return cp437_to_utf8(cells);
}

std::string screen_text(const std::array<std::uint8_t, screen_bytes>& screen, int first_row,
                        int last_row) {
  std::string text;
  for (int row = first_row; row <= last_row; ++row)
    text += screen_row(screen, row) + "\n";
  return text;
}

std::string screen_attributes(const std::array<std::uint8_t, screen_bytes>& screen, int row) {
  std::string text;
  for (int column = 0; column < screen_columns; ++column) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", screen[((row - 1) * screen_columns + column) * 2 + 1]);
    text += hex;
  }
  return text;
}
