// The terminal session: taking the terminal over (raw mode, the alternate
// screen, the keyboard negotiation), giving it back as it was found, and the
// stop and resume of job control in between.
#pragma once

#include <string>

#include "ui/console/terminal/terminal_negotiation.h"

class KeySource;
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
  // terminal's dialect. In a locale that is not UTF-8 it asks in the same
  // round whether the terminal decodes UTF-8, and where it does the screen
  // draws the PC's glyphs through C.UTF-8. Keys typed meanwhile are in the
  // result.
  Negotiation negotiate();

  // A key source that has the keyboard: given back first on every way out,
  // and taken again on resume.
  void set_key_source(KeySource* source) { key_source_ = source; }
  KeySource* key_source() const { return key_source_; }

  // Keyboard modes, input in flight (when drain_input), cursor, screen and
  // terminal settings back as found. Nothing when the terminal is not ours.
  void leave(bool drain_input);
  // SIGTSTP: the terminal given back, the program stopped; after SIGCONT the
  // terminal taken again with the same modes. The caller repaints.
  void suspend();
  // After a stop by someone else (SIGSTOP): the terminal settings again.
  void settings_again();

  // A DA1 reply seen after the start's wait: the start's query is answered,
  // and the exit's will be too.
  void terminal_answered() { owed_.answered(); }

  // Why the screen drew line-drawing characters and ASCII for the PC's
  // glyphs; "" when it drew them.
  const std::string& plain_glyphs_reason() const { return plain_glyphs_reason_; }

  bool active() const { return active_; }
  bool has_alternate_screen() const { return has_alternate_screen_; }
  KeyboardProtocol protocol() const { return protocol_; }

 private:
  void show_alternate_screen();
  void take_utf8_answer(Utf8Probe probe);
  void drain();

  TerminalScreen& screen_;
  TerminalInput& input_;
  KeySource* key_source_ = nullptr;
  bool active_ = false;
  bool has_alternate_screen_ = true;
  bool utf8_locale_ = true;
  OwedAnswers owed_;
  std::string plain_glyphs_reason_;
  KeyboardProtocol protocol_ = KeyboardProtocol::legacy;
};
