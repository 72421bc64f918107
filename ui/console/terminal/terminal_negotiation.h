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

// The kitty query, then DA1: a terminal that speaks the protocol answers the
// first before the second.
inline constexpr char keyboard_query[] = "\x1b[?u\x1b[c";
inline constexpr char da1_query[] = "\x1b[c";

struct Negotiation {
  bool answered = false;  // the DA1 reply came: nothing more will
  KeyboardProtocol protocol = KeyboardProtocol::legacy;
  unsigned da1_first_parameter = 0;  // 0 without a reply
  std::vector<TermEvent> typed;      // keystrokes that came with the replies, in order
};

// The replies and keystrokes decoded since the keyboard query was sent, in
// the order they came. A kitty reply counts only before the DA1 reply (after
// it, it answers nothing of ours).
Negotiation negotiate(std::span<const TermEvent> events);

// What switches a protocol on and off again (off undoes on in reverse order).
const char* protocol_enter(KeyboardProtocol protocol);
const char* protocol_leave(KeyboardProtocol protocol);
const char* protocol_name(KeyboardProtocol protocol);
