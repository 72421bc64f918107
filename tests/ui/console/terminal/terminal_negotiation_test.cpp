// The keyboard negotiation over decoded replies: which protocol, whether the
// terminal answered, its DA1 parameter, and the keys typed meanwhile.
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
  };
  for (const Case& c : cases) {
    TermDecoder decoder;
    std::vector<TermEvent> events;
    decoder.feed(c.bytes, events);
    const Negotiation n = negotiate(events);
    EXPECT_EQ(n.answered, c.answered) << c.name;
    EXPECT_EQ(n.protocol, c.protocol) << c.name;
    EXPECT_EQ(n.da1_first_parameter, c.da1_first_parameter) << c.name;
    std::u32string typed;
    for (const TermEvent& e : n.typed) {
      EXPECT_EQ(e.kind, TermEvent::key) << c.name;
      typed += e.keystroke.text;
    }
    EXPECT_EQ(typed, c.typed) << c.name;
  }
}

}  // namespace
