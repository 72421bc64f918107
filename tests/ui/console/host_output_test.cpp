// The host's standard output hands its writer whole UTF-8 characters only,
// and a writer's failure reaches the stream.
#include "ui/console/host_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Written {
  std::vector<std::string> pieces;
  bool fails = false;
  Utf8WriterBuf::Writer writer() {
    return [this](std::string_view text) {
      pieces.emplace_back(text);
      return !fails;
    };
  }
};

TEST(HostOutput, FlushesHandOnWholeCharactersAndKeepTheRestForLater) {
  Written written;
  {
    Utf8WriterBuf buffer(written.writer());
    std::ostream out(&buffer);
    // "Ctl∙A": the dot is E2 88 99, cut after each of its bytes.
    out << "Ctl\xE2" << std::flush << "\x88" << std::flush << "\x99"
        << "A\n"
        << std::flush;
    out << "held \xF0\x9F" << std::flush;
    EXPECT_TRUE(out.good());
  }
  const std::vector<std::string> expected = {"Ctl",
                                             "\xE2\x88\x99"
                                             "A\n",
                                             "held ", "\xF0\x9F"};
  EXPECT_EQ(written.pieces, expected) << "the cut character goes as it is at the end";
}

TEST(HostOutput, MuchTextGoesOnBeforeAFlushAndAFailedWriteFailsTheStream) {
  Written written;
  Utf8WriterBuf buffer(written.writer());
  std::ostream out(&buffer);
  std::string long_text;
  while (long_text.size() < 5000) {
    long_text += "Ctl\xE2\x88\x99";  // 6 bytes: 4096 falls inside a dot
  }
  for (const char c : long_text) {
    out << c;
  }
  ASSERT_EQ(written.pieces.size(), 1u);
  EXPECT_EQ(written.pieces[0].size(), 4095u) << "all but the first byte of the 683rd dot";
  written.fails = true;
  out << std::flush;
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(written.pieces[0] + written.pieces[1], long_text);
}

}  // namespace
