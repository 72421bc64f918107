// Key names: the worked examples and edges as one table, and properties over
// all 65,536 codes.
#include "app/key_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/console/cp437.h"

namespace {

std::string name_utf8(KeyCode key) {
  return cp437_to_utf8(key_name(key));
}

struct NameCase {
  KeyCode key;
  const char* name;  // UTF-8, as the screen shows it
};

const NameCase name_cases[] = {
    {0x0000, ""},
    {0x00E0, ""},
    {0x4800, "Up"},
    {0x48E0, "Up"},  // the enhanced read before normalisation names it alike
    {0x47E0, "Home"},
    {0x7300, "Ctl∙Left"},
    {0x8F00, "Ctl∙Cntr"},
    {0x9D00, "Alt∙g∙Right"},
    {0x9700, "Alt∙g∙Home"},
    {0x3B00, "F1"},
    {0x4400, "F10"},
    {0x8500, "F11"},
    {0x8600, "F12"},
    {0x5400, "Shft∙F1"},
    {0x8700, "Shft∙F11"},
    {0x6200, "Ctl∙F5"},
    {0x8A00, "Ctl∙F12"},
    {0x7100, "Alt∙F10"},
    {0x8C00, "Alt∙F12"},
    {0x1E41, "A"},
    {0x1E61, "a"},  // no case change
    {0x3920, "Space"},
    {0x092A, "*"},
    {0x5230, "0"},
    {0x0F09, "Tab"},
    {0x0F00, "Shft∙Tab"},
    {0x0F0D, "Tab"},  // scan 0Fh wins over the character
    {0x9400, "Ctl∙Tab"},
    {0x9401, "Ctl∙Tab"},
    {0x1C0D, "Enter"},
    {0x320D, "Enter"},
    {0x470D, "Enter"},  // a pad scan with a character is named by the character
    {0x1C0A, "Ctl∙Enter"},
    {0x0E08, "BkSpace"},
    {0x0E7F, "Ctl∙BkSpace"},
    {0x011B, "Esc"},
    {0x1E01, "Ctl∙A"},
    {0x3B01, "Ctl∙A"},
    {0x1709, "Ctl∙I"},
    {0x2B1C, "Ctl∙\\"},
    {0x1A1B, "Esc"},
    {0x0C1F, "Ctl∙_"},
    {0x0300, "Ctl∙@"},
    {0x8E00, "Ctl∙g∙-"},
    {0x8E2D, "g∙-"},
    {0x8E0D, "Enter"},  // the character tests come before the gray scan codes
    {0x9000, "Ctl∙g∙+"},
    {0x9500, "Ctl∙g∙/"},
    {0x9600, "Ctl∙g∙*"},
    {0x0D2B, "+"},
    {0x4E2B, "+"},
    {0x0082, "é"},  // scan 0 with a high character: the character itself
    {0x1A81, "Unknown: S:26  A:129"},
    {0x3BE0, "Unknown: S:59  A:224"},
    {0xFFFF, "Unknown: S:255  A:255"},
    {0x1E00, "Alt∙A"},
    {0x1000, "Alt∙Q"},
    {0x3200, "Alt∙M"},
    {0x2900, "Alt∙`"},
    {0x2B00, "Alt∙\\"},
    {0x7800, "Alt∙1"},
    {0x8000, "Alt∙9"},
    {0x8100, "Alt∙0"},
    {0x8200, "Alt∙-"},
    {0x8300, "Alt∙="},
    {0x0100, "Alt∙Esc"},
    {0x0E00, "Alt∙BkSpace"},
    {0x1C00, "Alt∙Enter"},
    {0xA600, "Alt∙Enter"},
    {0xA500, "Alt∙Tab"},
    {0x3700, "Alt∙g∙*"},
    {0x4A00, "Alt∙g∙-"},
    {0xA400, "Alt∙g∙/"},
    {0x7200, "Ctl∙PrtScr"},
    {0x4500, "Alt∙"},
    {0x9A00, "Alt∙"},  // no key has this code: it is no cursor-pad key
    {0x9AE0, "Unknown: S:154  A:224"},
};

TEST(KeyName, WorkedExamples) {
  for (const NameCase& c : name_cases) {
    EXPECT_EQ(name_utf8(c.key), c.name) << "key 0x" << std::hex << c.key;
  }
}

TEST(KeyName, EveryCodeFitsItsField) {
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const char* name = key_name(static_cast<KeyCode>(code));
    const std::size_t length = std::strlen(name);
    const bool unknown = std::strncmp(name, "Unknown: ", 9) == 0;
    ASSERT_LE(length, unknown ? 21u : 11u) << "key 0x" << std::hex << code << " " << name;
    for (std::size_t i = 0; i < length; ++i) {
      // Printable code page 437: no control bytes, which would act or show as glyphs.
      ASSERT_GE(static_cast<unsigned char>(name[i]), 0x20u) << "key 0x" << std::hex << code;
    }
  }
}

TEST(KeyName, OnlyUnknownCharactersAreUnknown) {
  // The long form is kept for character bytes of 80h and above that no rule names.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    if (std::strncmp(key_name(static_cast<KeyCode>(code)), "Unknown", 7) == 0) {
      ASSERT_GE(code & 0xFF, 0x80u) << "key 0x" << std::hex << code;
      ASSERT_NE(code >> 8, 0u) << "key 0x" << std::hex << code;
    }
  }
}

TEST(KeyBytes, HelpersTakeTheRightHalf) {
  EXPECT_EQ(low_byte(0x1E41), 0x41);
  EXPECT_EQ(high_byte(0x1E41), 0x1E);
  EXPECT_EQ(high_byte(0xFF00), 0xFF);
  EXPECT_EQ(in_range(5, 5, 9), 1);
  EXPECT_EQ(in_range(9, 5, 9), 1);
  EXPECT_EQ(in_range(4, 5, 9), 0);
  EXPECT_EQ(in_range(0xFFFF, 0, 0xFFFE), 0);  // unsigned: no wrap to -1
}

}  // namespace
