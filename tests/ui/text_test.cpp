// The toolkit's text routines, one row per case.
#include "ui/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

namespace {

std::string trimmed(std::string text, const char* c, char* (*routine)(char*, const char*)) {
  return routine(text.data(), c);
}

struct TextCase {
  const char* name;
  std::function<std::string()> actual;
  std::string expected;
};

TEST(TextRoutines, Table) {
  const std::string long_text(100, 'x');
  const TextCase cases[] = {
      {"center even text", [] { return std::string(center_text("abcd", 10)); }, "   abcd"},
      {"center odd text", [] { return std::string(center_text("abcde", 10)); }, "   abcde"},
      {"center odd width", [] { return std::string(center_text("ab", 7)); }, "  ab"},
      {"center empty", [] { return std::string(center_text("", 10)); }, "     "},
      {"center wider than width", [] { return std::string(center_text("abcdefghij", 4)); },
       "abcdefghij"},
      {"center negative width", [] { return std::string(center_text("ab", -10)); }, "ab"},
      {"center width above 81", [] { return std::string(center_text("ab", 200)); },
       std::string(79, ' ') + "ab"},
      {"center text above 81", [&] { return std::string(center_text(long_text.c_str(), 10)); },
       std::string(81, 'x')},
      {"trim_right blanks", [] { return trimmed("ab  ", " ", trim_right); }, "ab"},
      {"trim_right everything", [] { return trimmed("   ", " ", trim_right); }, ""},
      {"trim_right keeps inner", [] { return trimmed("a b", " ", trim_right); }, "a b"},
      {"trim_right two-character c", [] { return trimmed("ab  ", "  ", trim_right); }, "ab  "},
      {"trim_right empty c", [] { return trimmed("ab  ", "", trim_right); }, "ab  "},
      {"trim_left", [] { return trimmed("xxab", "x", trim_left); }, "ab"},
      {"trim_left first of c counts", [] { return trimmed("xxab", "xa", trim_left); }, "ab"},
      {"trim_left empty c", [] { return trimmed("  ab", "", trim_left); }, "  ab"},
      {"trim_left everything", [] { return trimmed("xxx", "x", trim_left); }, ""},
      {"trim both ends", [] { return trimmed("  a b  ", " ", trim); }, "a b"},
      {"trim two-character c trims only the left", [] { return trimmed("..a..", "..", trim); },
       "a.."},
      {"thousands 0", [] { return std::string(format_thousands(0)); }, "0"},
      {"thousands 999", [] { return std::string(format_thousands(999)); }, "999"},
      {"thousands 1000", [] { return std::string(format_thousands(1000)); }, "1,000"},
      {"thousands 123456", [] { return std::string(format_thousands(123456)); }, "123,456"},
      {"thousands 1234567", [] { return std::string(format_thousands(1234567)); }, "1,234,567"},
      {"thousands largest", [] { return std::string(format_thousands(INT32_MAX)); },
       "2,147,483,647"},
      {"thousands negative", [] { return std::string(format_thousands(-1234)); }, "-1234"},
      {"thousands smallest", [] { return std::string(format_thousands(INT32_MIN)); },
       "-2147483648"},
      {"upper of a", [] { return std::to_string(upper_key_char(0x1E61)); }, "65"},
      {"upper of A", [] { return std::to_string(upper_key_char(0x1E41)); }, "65"},
      {"upper of a digit", [] { return std::to_string(upper_key_char(0x0231)); }, "49"},
      {"upper of no character", [] { return std::to_string(upper_key_char(0x4700)); }, "0"},
      {"upper of byte E0h", [] { return std::to_string(upper_key_char(0x00E0)); }, "224"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.actual(), c.expected) << "case: " << c.name;
  }
}

}  // namespace
