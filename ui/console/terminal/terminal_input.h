// The input pump: waits in poll() for the terminal or a signal, reads what
// waits and decodes it, and decides a lone ESC once its wait is over. Knows
// nothing of the PC keyboard or the screen.
#pragma once

#include <vector>

#include "ui/console/terminal/term_decoder.h"

long long monotonic_ms();

class TerminalInput {
 public:
  // Sleeps until input waits, a signal comes (the wake pipe), a pending ESC
  // is due for its decision, or timeout_ms (-1: no limit). True when input
  // waits.
  bool wait(int timeout_ms);
  // Reads everything waiting and appends its events; a pending ESC whose
  // wait is over is decided. End of file or an error counts as a hangup.
  void read(std::vector<TermEvent>& events);
  // Reads and decodes into events until done(events) or until the deadline
  // (monotonic_ms), sleeping in poll() meanwhile. True when done.
  template <class Done>
  bool read_until(long long deadline, std::vector<TermEvent>& events, Done done);

  TermDecoder& decoder() { return decoder_; }
  const TermDecoder& decoder() const { return decoder_; }

 private:
  // Milliseconds until a pending ESC is decided (0: now), -1 when none waits.
  int esc_timeout() const;

  TermDecoder decoder_;
  long long last_byte_ms_ = 0;
};

template <class Done>
bool TerminalInput::read_until(long long deadline, std::vector<TermEvent>& events, Done done) {
  while (!done(events)) {
    long long left = deadline - monotonic_ms();
    if (left <= 0)
      return false;
    if (wait(static_cast<int>(left)) || decoder_.pending())
      read(events);
  }
  return true;
}
