// A source of key events other than the terminal's own byte stream: a host
// that reports the keys themselves. The factory may hand one to the terminal
// console, which then reads keys through it and not through its decoder; the
// screen stays the terminal's. Knows no backend.
#pragma once

#include <memory>

class DosKeyboard;

class KeySource {
 public:
  virtual ~KeySource() = default;

  // As keyview shows it ("Linux console key codes").
  virtual const char* protocol_name() const = 0;
  // Takes the keyboard over, once the terminal's own answers are read; false
  // when the host refuses, and the caller keeps its decoder.
  virtual bool enter() = 0;
  // The keyboard back as found; harmless when not taken. Before anything else
  // is written on the way out.
  virtual void leave() = 0;
  // For the crash handlers: leave with system calls alone.
  using SignalSafeLeave = void (*)();
  virtual SignalSafeLeave signal_safe_leave() const = 0;

  struct Read {
    bool hangup = false;      // end of input: the terminal is gone
    bool ctrl_break = false;  // the Ctrl-Break keystroke, not stored while keys are dropped
  };
  // Reads what waits on standard input and gives it to the keyboard. With
  // drop_keys, only the shift state changes (keys typed at a notice that
  // hides the screen are not delivered).
  virtual Read read(DosKeyboard& keyboard, bool drop_keys) = 0;
};

// The factory's: a key source for the terminal on standard input, or nullptr
// when it has none (not a virtual console, switching refused, turned off).
using KeySourceOpener = std::unique_ptr<KeySource> (*)();
