// The keyboard negotiation, pure: what the terminal's replies to the start-up
// queries mean, and the bytes that ask, switch on and switch off each
// keyboard protocol. The session sends and reads; this decides.
#pragma once

#include <span>
#include <vector>

#include "ui/console/terminal/term_decoder.h"

// The keyboard protocol agreed with the terminal at start.
enum class KeyboardProtocol {
  kitty,   // the kitty keyboard protocol, flags 1|2|4|8|16
  legacy,  // modifyOtherKeys 2, Alt as ESC prefix, keypad mode, win32-input-mode
};

// Every terminal answers the primary device-attributes query (DA1), and
// answers it after any query sent before it: its reply ends a negotiation.
// This long is waited for it, at start and at the exit's drain, before the
// terminal counts as one that answers nothing (a slow ssh link or a terminal
// starting up takes hundreds of milliseconds; none takes seconds).
inline constexpr unsigned answer_wait_limit_ms = 2000;
// At exit, for a terminal that never answered DA1: how long input still in
// flight is drained so that nothing leaks into the shell.
inline constexpr unsigned silent_drain_ms = 200;
// An answer that misses the start's wait still comes, and the exit waits for
// every answer still owed until this long after its query: a second more than
// the start's wait, so that a reply late for the start stays out of the shell.
inline constexpr unsigned owed_answer_limit_ms = answer_wait_limit_ms + 1000;

// The kitty query, then DA1: a terminal that speaks the protocol answers the
// first before the second.
inline constexpr char keyboard_query[] = "\x1b[?u\x1b[c";
inline constexpr char da1_query[] = "\x1b[c";
// Asked before DA1 when the locale is not UTF-8: a two-byte UTF-8 character
// written at column 1, then a cursor position query. A terminal that decodes
// UTF-8 reports column 2, any other column 3. The session places it on row 2,
// where the report cannot be read as a key (on row 1 it is F3's sequence).
inline constexpr char utf8_probe[] = "\xc3\xa9\x1b[6n";
inline constexpr unsigned utf8_probe_row = 2;  // 1-based

// What the probe found.
enum class Utf8Probe {
  not_asked,
  unanswered,  // no report before the DA1 reply, or no reply at all
  utf8,
  not_utf8,
};

struct Negotiation {
  bool answered = false;  // the DA1 reply came: nothing more will
  KeyboardProtocol protocol = KeyboardProtocol::legacy;
  unsigned da1_first_parameter = 0;  // 0 without a reply
  Utf8Probe utf8 = Utf8Probe::not_asked;
  std::vector<TermEvent> typed;  // keystrokes that came with the replies, in order
};

// The replies and keystrokes decoded since the keyboard query (with the UTF-8
// probe when probed) was sent, in the order they came. A kitty reply or a
// cursor report counts only before the DA1 reply (after it, it answers
// nothing of ours).
Negotiation negotiate(std::span<const TermEvent> events, bool probed = false);

// The DA1 queries whose answers have not come yet, for the exit's drain.
// Answers come in the order of the queries.
class OwedAnswers {
 public:
  void asked(long long now_ms) { asked_ms_.push_back(now_ms); }
  void answered();
  bool owed() const { return !asked_ms_.empty(); }
  bool ever_answered() const { return ever_answered_; }
  // Until when (monotonic ms) the drain waits, with the exit's own query
  // asked last: each owed answer until owed_answer_limit_ms after its query;
  // the exit's own, from a terminal that has never answered, silent_drain_ms.
  long long drain_deadline() const;

 private:
  std::vector<long long> asked_ms_;
  bool ever_answered_ = false;
};

// What switches a protocol on and off again (off undoes on in reverse order).
const char* protocol_enter(KeyboardProtocol protocol);
const char* protocol_leave(KeyboardProtocol protocol);
const char* protocol_name(KeyboardProtocol protocol);
