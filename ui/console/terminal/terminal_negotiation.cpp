#include "ui/console/terminal/terminal_negotiation.h"

#include <algorithm>

namespace {

// Flags 1|2|4|8|16: disambiguate, event types, alternate keys, all keys as
// escape codes, associated text. Without event types a modifier key reports
// its press but never its release, and its bit would stay set in the shift
// byte.
constexpr char kitty_enter[] = "\x1b[>31u";
constexpr char kitty_leave[] = "\x1b[<u";
// modifyOtherKeys 2, Alt as ESC prefix (saved first), keypad application
// mode, win32-input-mode.
constexpr char legacy_enter[] = "\x1b[>4;2m\x1b[?1036s\x1b[?1036h\x1b=\x1b[?9001h";
constexpr char legacy_leave[] = "\x1b[?9001l\x1b>\x1b[?1036r\x1b[>4m";

}  // namespace

Negotiation negotiate(std::span<const TermEvent> events, bool probed) {
  Negotiation result;
  if (probed)
    result.utf8 = Utf8Probe::unanswered;
  for (const TermEvent& e : events) {
    if (e.kind == TermEvent::kitty_flags) {
      if (!result.answered)
        result.protocol = KeyboardProtocol::kitty;
    } else if (e.kind == TermEvent::cursor_report) {
      if (probed && !result.answered && result.utf8 == Utf8Probe::unanswered)
        result.utf8 = e.value == 2 ? Utf8Probe::utf8 : Utf8Probe::not_utf8;
    } else if (e.kind == TermEvent::device_attributes) {
      if (!result.answered)
        result.da1_first_parameter = e.value;
      result.answered = true;
    } else {
      result.typed.push_back(e);
    }
  }
  return result;
}

const char* protocol_enter(KeyboardProtocol protocol) {
  return protocol == KeyboardProtocol::kitty ? kitty_enter : legacy_enter;
}

const char* protocol_leave(KeyboardProtocol protocol) {
  return protocol == KeyboardProtocol::kitty ? kitty_leave : legacy_leave;
}

const char* protocol_name(KeyboardProtocol protocol) {
  return protocol == KeyboardProtocol::kitty ? "kitty keyboard protocol"
                                             : "legacy keys (modifyOtherKeys 2)";
}

void OwedAnswers::answered() {
  if (!asked_ms_.empty())
    asked_ms_.erase(asked_ms_.begin());
  ever_answered_ = true;
}

long long OwedAnswers::drain_deadline() const {
  if (asked_ms_.empty())
    return 0;
  long long until = asked_ms_.back() + (ever_answered_ ? owed_answer_limit_ms : silent_drain_ms);
  for (std::size_t i = 0; i + 1 < asked_ms_.size(); ++i)
    until = std::max(until, asked_ms_[i] + owed_answer_limit_ms);
  return until;
}
