// Text from outside as messages show it: nothing in it steers a terminal, and
// a long text keeps its two ends.
#include "ui/console/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, ControlsAndBrokenUtf8AreEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain /path/QMN.CFG", "plain /path/QMN.CFG"},
      {"Ctl∙F5 é ö", "Ctl∙F5 é ö"},                // UTF-8 stays
      {"C:\\QM\\QMN.CFG", "C:\\QM\\QMN.CFG"},      // backslashes too
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},  // an OSC title change
      {"a\tb\nc\rd\x7f", "a\\x09b\\x0Ac\\x0Dd\\x7F"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},                                    // C1 CSI, as UTF-8
      {"\xff\xfe", "\\xFF\\xFE"},                          // not UTF-8
      {"ends inside \xe2\x88", "ends inside \\xE2\\x88"},  // a character cut off
      {std::string("nul\0byte", 8), "nul\\x00byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

TEST(Printable, LongTextKeepsItsEnds) {
  const std::string long_text = "head" + std::string(1000, '-') + "tail";
  const std::string shown = printable(long_text, 20);
  EXPECT_EQ(shown, "head-----...----tail");
  EXPECT_EQ(printable(long_text, std::string::npos), long_text);
  EXPECT_EQ(printable(std::string(60, 'x')), std::string(60, 'x'));
  // Escapes are never cut, and count as what they show.
  const std::string escapes = printable(std::string(100, '\x1b'), 20);
  EXPECT_EQ(escapes, "\\x1B\\x1B...\\x1B\\x1B");
  // Characters count, not bytes: 60 of them, 120 bytes, are shown whole.
  std::string dots;
  for (int i = 0; i < 30; ++i) {
    dots += "a∙";
  }
  EXPECT_EQ(printable(dots), dots);
}

}  // namespace
