// The console of the tests: keystrokes come from a script, screen memory and
// every service call can be inspected, nothing sleeps, and ending the program
// is observable without ending the test process.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ui/console/cp437.h"
#include "ui/console/pc_console.h"

// Thrown when the program ends (exit); the test catches it.
struct ConsoleExit {
  int status;
};
// Thrown when the program waits for a key and the script has none left.
struct ScriptEnded {};

class ScriptedConsole : public PcConsole {
 public:
  // One entry of the key script. Keys and text reach the BIOS keyboard as a
  // terminal's do: through the DOS keyboard, each key with the character the
  // US layout types on it.
  struct Step {
    enum Kind { press, text, ctrl_break, shift_flags } kind;
    PcKey key = PcKey::none;
    unsigned modifiers = 0;
    std::uint16_t value = 0;  // the shift byte
    char32_t character = 0;   // text
  };

  // Script building; each returns *this so a script reads as one expression.
  // A key pressed and let go, with modifiers held.
  ScriptedConsole& press(PcKey key, unsigned modifiers = mod_none);
  // Characters: US-layout letters, digits and punctuation as their keys; the
  // others as text no key types (code page 437 at scan 0, as Alt+keypad gives).
  ScriptedConsole& type(std::string_view text);
  ScriptedConsole& ctrl_break();
  ScriptedConsole& shift_state(std::uint8_t flags);  // takes effect at that point of the script
  std::size_t steps_left() const { return script_.size(); }

  // One screen seen at a key wait: taken each time the program looks for a key
  // while the buffer is empty and the script still has a step; each such look
  // then feeds script steps until one keystroke is in the buffer.
  struct Snapshot {
    std::array<std::uint8_t, screen_bytes> screen;
    int cursor_column, cursor_row;  // 0-based screen
    bool cursor_hidden;
  };
  const std::vector<Snapshot>& key_waits() const { return waits_; }

  // Every tone, delay and bell, in order: "tone 1000", "silence", "delay 50", "bell".
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }

  // Runs a function that may end the program; returns the exit status, or -1
  // when it returned normally, or -2 when the key script ran out.
  template <class F>
  int run(F&& body) {
    try {
      body();
    } catch (const ConsoleExit& e) {
      return e.status;
    } catch (const ScriptEnded&) {
      return -2;
    }
    return -1;
  }

 protected:
  void take_input(bool block) override;
  void tone_on(unsigned hertz) override;
  void tone_off() override;
  void bell() override;
  void wait_milliseconds(unsigned milliseconds) override;
  [[noreturn]] void end_program(int status) override;

 private:
  std::deque<Step> script_;
  std::vector<Snapshot> waits_;
  std::vector<std::string> events_;
};

// Screen memory as text: one line per row, each ended by '\n', characters as
// their CP437 glyphs (UTF-8), trailing blanks dropped. Rows are 1-based,
// inclusive.
std::string screen_text(const std::array<std::uint8_t, screen_bytes>& screen, int first_row = 1,
                        int last_row = screen_rows);
std::string screen_row(const std::array<std::uint8_t, screen_bytes>& screen, int row);
// The attributes of a row as two hex digits per cell, "07070770...".
std::string screen_attributes(const std::array<std::uint8_t, screen_bytes>& screen, int row);
