// The terminal session: taking the terminal over (raw mode, the alternate
// screen, the keyboard negotiation), giving it back as it was found, and the
// stop and resume of job control in between.
#pragma once

#include <string>

#include "ui/console/terminal/terminal_negotiation.h"

class TerminalInput;
class TerminalScreen;

class TerminalSession {
 public:
  TerminalSession(TerminalScreen& screen, TerminalInput& input) : screen_(screen), input_(input) {}

  // False, with a one-line reason, when standard input or output is not a
  // terminal, the terminal type is unknown or cannot place the cursor. Takes
  // nothing over.
  bool check(std::string& error);
  // After check(): raw mode through ncurses and the screen set up. False,
  // with a one-line reason and the terminal untouched, when that fails.
  bool open(std::string& error);
  // Switches to the alternate screen, asks which keyboard protocol the
  // terminal speaks (waiting for the DA1 reply, at most
  // answer_wait_limit_ms), switches it on and tells the decoder the
  // terminal's dialect. Keys typed meanwhile are in the result.
  Negotiation negotiate();

  // Keyboard modes, input in flight (when drain_input), cursor, screen and
  // terminal settings back as found. Nothing when the terminal is not ours.
  void leave(bool drain_input);
  // SIGTSTP: the terminal given back, the program stopped; after SIGCONT the
  // terminal taken again with the same modes. The caller repaints.
  void suspend();
  // After a stop by someone else (SIGSTOP): the terminal settings again.
  void settings_again();

  // A DA1 reply seen after the start's wait: the exit's query will be
  // answered too, and is waited for.
  void terminal_answered() { answers_ = true; }

  bool active() const { return active_; }
  bool has_alternate_screen() const { return has_alternate_screen_; }
  KeyboardProtocol protocol() const { return protocol_; }

 private:
  void show_alternate_screen();
  void drain();

  TerminalScreen& screen_;
  TerminalInput& input_;
  bool active_ = false;
  bool has_alternate_screen_ = true;
  // The terminal answered DA1 at start, so the exit's query will be answered too.
  bool answers_ = false;
  KeyboardProtocol protocol_ = KeyboardProtocol::legacy;
};
