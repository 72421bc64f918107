// The keyboard negotiation over decoded replies: which protocol, whether the
// terminal answered, its DA1 parameter, whether it decodes UTF-8, and the keys
// typed meanwhile; and how long the exit waits for answers still owed.
#include "ui/console/terminal/terminal_negotiation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  const char* bytes;  // what the terminal sent after the queries
  bool answered;
  KeyboardProtocol protocol;
  unsigned da1_first_parameter;
  std::u32string typed;  // the text of the keys, in order
  bool probed = false;   // the UTF-8 probe was asked too
  Utf8Probe utf8 = Utf8Probe::not_asked;
};

TEST(Negotiation, DecidesFromTheReplies) {
  const Case cases[] = {
      {"kitty reply first", "\x1b[?0u\x1b[?62;22c", true, KeyboardProtocol::kitty, 62, U""},
      {"DA1 only", "\x1b[?62;22c", true, KeyboardProtocol::legacy, 62, U""},
      {"DA1 of a VT100 (rxvt)", "\x1b[?1;2c", true, KeyboardProtocol::legacy, 1, U""},
      {"no answer", "", false, KeyboardProtocol::legacy, 0, U""},
      {"no answer, keys typed", "xy", false, KeyboardProtocol::legacy, 0, U"xy"},
      {"keys typed during the query", "a\x1b[?0ub\x1b[?62cc", true, KeyboardProtocol::kitty, 62,
       U"abc"},
      // A kitty reply after DA1 answers no query of ours.
      {"kitty reply after DA1", "\x1b[?62c\x1b[?0u", true, KeyboardProtocol::legacy, 62, U""},
      // The probe's character at column 1 of row 2: one column in UTF-8, two
      // in a terminal that takes each byte for a character.
      {"UTF-8 terminal", "\x1b[?0u\x1b[2;2R\x1b[?62c", true, KeyboardProtocol::kitty, 62, U"", true,
       Utf8Probe::utf8},
      {"Latin-1 terminal", "\x1b[2;3R\x1b[?62c", true, KeyboardProtocol::legacy, 62, U"", true,
       Utf8Probe::not_utf8},
      {"no cursor report", "\x1b[?62c", true, KeyboardProtocol::legacy, 62, U"", true,
       Utf8Probe::unanswered},
      {"nothing at all", "", false, KeyboardProtocol::legacy, 0, U"", true, Utf8Probe::unanswered},
      {"cursor report after DA1", "\x1b[?62c\x1b[2;2R", true, KeyboardProtocol::legacy, 62, U"",
       true, Utf8Probe::unanswered},
      {"keys around the report", "a\x1b[2;2Rb\x1b[?62c", true, KeyboardProtocol::legacy, 62, U"ab",
       true, Utf8Probe::utf8},
  };
  for (const Case& c : cases) {
    TermDecoder decoder;
    std::vector<TermEvent> events;
    decoder.feed(c.bytes, events);
    const Negotiation n = negotiate(events, c.probed);
    EXPECT_EQ(n.answered, c.answered) << c.name;
    EXPECT_EQ(n.protocol, c.protocol) << c.name;
    EXPECT_EQ(n.da1_first_parameter, c.da1_first_parameter) << c.name;
    EXPECT_EQ(n.utf8, c.utf8) << c.name;
    std::u32string typed;
    for (const TermEvent& e : n.typed) {
      EXPECT_EQ(e.kind, TermEvent::key) << c.name;
      typed += e.keystroke.text;
    }
    EXPECT_EQ(typed, c.typed) << c.name;
  }
}

// The exit's drain: the start's query asked at 0, the exit's at `exit`, the
// start's answer come or not.
TEST(OwedAnswers, DrainWaitsForEveryAnswerStillOwed) {
  constexpr long long limit = owed_answer_limit_ms, silent = silent_drain_ms;
  struct Row {
    const char* name;
    bool start_answered;
    long long exit;
    long long deadline;  // 0: nothing owed
  } rows[] = {
      // The usual terminal: its answer to the exit's query may take as long
      // as a late one did.
      {"answered at start", true, 60000, 60000 + limit},
      // Quick to leave: the start's late answer may still come, then the
      // exit's (the drain asks again once it came).
      {"start's answer still owed", false, 2100, limit},
      // A terminal that answers nothing costs the silent drain.
      {"never answered", false, 60000, 60000 + silent},
  };
  for (const Row& row : rows) {
    OwedAnswers owed;
    owed.asked(0);
    if (row.start_answered)
      owed.answered();
    owed.asked(row.exit);
    EXPECT_EQ(owed.drain_deadline(), row.deadline) << row.name;
  }
  // The start's answer arrives during the drain: the exit's query is owed now
  // by a terminal that answers.
  OwedAnswers owed;
  owed.asked(0);
  owed.asked(2100);
  owed.answered();
  EXPECT_TRUE(owed.ever_answered());
  EXPECT_EQ(owed.drain_deadline(), 2100 + limit);
  owed.answered();
  EXPECT_FALSE(owed.owed());
}

}  // namespace
