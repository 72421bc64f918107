// The key reader: worked examples pressed on the BIOS keyboard and read back
// through both services, the normalisation table, the Ctrl-Break path, and the
// key list search.
#include "ui/keyboard.h"

#include <cstdio>
#include <vector>

#include "tests/ui/ui_fixture.h"
#include "ui/console/dos_layout.h"

namespace {

using KeyboardTest = UiTest;

std::string hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

struct Example {
  const char* pressed;
  PcKey key;
  unsigned modifiers;
  const char* services;  // "E" 10h, "N" 00h, "EN" both
  std::uint16_t as_read, normalised, raw_scan;
};
const Example worked_examples[] = {
    {"gray Up", PcKey::gray_up, mod_none, "E", 0x48E0, 0x4800, 0x48},
    {"gray Up", PcKey::gray_up, mod_none, "N", 0x4800, 0x4800, 0x48},
    {"gray Delete", PcKey::gray_delete, mod_none, "E", 0x53E0, 0x5300, 0x53},
    {"Ctrl + gray Home", PcKey::gray_home, mod_ctrl, "E", 0x77E0, 0x7700, 0x77},
    {"Pad Enter", PcKey::pad_enter, mod_none, "E", 0xE00D, 0x1C0D, 0xE0},
    {"Pad Enter", PcKey::pad_enter, mod_none, "N", 0x1C0D, 0x1C0D, 0x1C},
    {"Ctrl + Pad Enter", PcKey::pad_enter, mod_ctrl, "E", 0xE00A, 0x1C0A, 0xE0},
    {"Pad /", PcKey::pad_slash, mod_none, "E", 0xE02F, 0x352F, 0xE0},
    {"Pad *", PcKey::pad_star, mod_none, "EN", 0x372A, 0x092A, 0x37},
    {"Pad +", PcKey::pad_plus, mod_none, "EN", 0x4E2B, 0x0D2B, 0x4E},
    {"Pad -", PcKey::pad_minus, mod_none, "EN", 0x4A2D, 0x0C2D, 0x4A},
    {"Shift+8", PcKey::digit_8, mod_shift, "EN", 0x092A, 0x092A, 0x09},
    {"a", PcKey::a, mod_none, "EN", 0x1E61, 0x1E61, 0x1E},
    {"Ctrl + Pad *", PcKey::pad_star, mod_ctrl, "E", 0x9600, 0x9600, 0x96},
    {"F11", PcKey::f11, mod_none, "E", 0x8500, 0x8500, 0x85},
};

TEST_F(KeyboardTest, WorkedExamplesThroughBothServices) {
  for (const Example& example : worked_examples) {
    for (const char* service = example.services; *service != '\0'; ++service) {
      SCOPED_TRACE(std::string(example.pressed) + " read with " +
                   (*service == 'E' ? "10h" : "00h"));
      pc.dos_keyboard().press(example.key, example.modifiers);
      std::uint16_t scan = 0, character = 0;
      if (*service == 'E') {
        peek_key_enhanced(&scan, &character);
      } else {
        peek_key_standard(&scan, &character);
      }
      EXPECT_EQ(hex(make_key(scan, character)), hex(example.as_read)) << "as read";
      KeyCode key = 0;
      std::uint16_t raw_scan = 0;
      ASSERT_EQ(get_key(&key, &raw_scan, *service), 1);
      EXPECT_EQ(hex(key), hex(example.normalised));
      EXPECT_EQ(hex(raw_scan), hex(example.raw_scan));
      EXPECT_TRUE(pc.keyboard().empty());
    }
  }
}

TEST_F(KeyboardTest, OnlyCapitalEChoosesTheEnhancedService) {
  for (char type : {'N', 'e', 'X'}) {
    ScriptedConsole local;
    set_console(local);
    local.press(PcKey::f11).press(PcKey::pad_enter);
    KeyCode key = 0;
    std::uint16_t raw_scan = 0;
    std::vector<std::string> keys;
    int status = local.run([&] {
      for (;;) {
        if (get_key(&key, &raw_scan, type))
          keys.push_back(hex(key) + "/" + hex(raw_scan));
      }
    });
    EXPECT_EQ(status, -2) << type;
    EXPECT_EQ(keys, std::vector<std::string>{"0x1C0D/0x001C"})
        << "type " << type << ": F11 must never arrive";
  }
  set_console(pc);
  pc.press(PcKey::f11);
  KeyCode key = 0;
  std::uint16_t raw_scan = 0;
  while (!get_key(&key, &raw_scan, 'E')) {
  }
  EXPECT_EQ(hex(key), "0x8500");
}

TEST_F(KeyboardTest, NormalisationTable) {
  struct Case {
    std::uint16_t as_read, normalised;
  } cases[] = {
      {0x00E0, 0x0000},                    // char E0h composed with Alt: loses it whatever the scan
      {0x47E0, 0x4700},                    // gray Home
      {0xE00D, 0x1C0D},                    // pad Enter
      {0x450D, 0x1C0D},                    // scan 45h as E0h
      {0x452F, 0x352F}, {0x4545, 0x1C45},  // the scan is tested, not the character 'E'
      {0x1245, 0x1245}, {0x372A, 0x092A},  // operators meet their main-block twins
      {0x0D2B, 0x0D2B}, {0x4A2D, 0x0C2D}, {0x332C, 0x332C},  // ',' is left alone
      {0x8E00, 0x8E00},                                      // Ctrl + pad '-'
      {0x3B00, 0x3B00},                                      // F1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(normalise_key(c.as_read)), hex(c.normalised)) << "as read " << hex(c.as_read);
  }
}

TEST_F(KeyboardTest, EmptyBufferReturnsAtOnceAndLeavesOutputs) {
  pc.shift_state(0);  // a key wait in which nothing is typed
  KeyCode key = 0x1234;
  std::uint16_t raw_scan = 0x5678;
  EXPECT_EQ(get_key(&key, &raw_scan, 'E'), 0);
  EXPECT_EQ(key, 0x1234);
  EXPECT_EQ(raw_scan, 0x5678);
  EXPECT_THROW(key_ready('E'), ScriptEnded) << "a run with no keys left ends";
}

TEST_F(KeyboardTest, DeclinedCtrlBreakReadsOnToTheNextKey) {
  pc.ctrl_break().press(PcKey::n).press(PcKey::a, mod_shift);
  KeyCode key = 0;
  std::uint16_t raw_scan = 0;
  int result = 0;
  EXPECT_EQ(pc.run([&] {
    while (!(result = get_key(&key, &raw_scan, 'N'))) {
    }
  }),
            -1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(hex(key), "0x1E41");
  EXPECT_EQ(pc.events().size(), 6u) << "the box sounded its two tones";
}

TEST_F(KeyboardTest, ShiftFlagsAndPeekLeavesTheKey) {
  pc.keyboard().set_shift_flags(shift_insert | shift_num_lock | shift_left);
  pc.keyboard().set_extended_shift_flags(0x81);
  EXPECT_EQ(read_shift_flags(), 0xA2);
  std::uint16_t shift = 0, extended = 0;
  read_extended_shift_flags(&shift, &extended);
  EXPECT_EQ(shift, 0xA2);
  EXPECT_EQ(extended, 0x81);

  pc.dos_keyboard().press(PcKey::esc, mod_alt);  // fill-in 01F0h
  std::uint16_t scan = 0, character = 0;
  peek_key_enhanced(&scan, &character);
  EXPECT_EQ(hex(make_key(scan, character)), "0x0100");
  EXPECT_EQ(key_ready('E'), 1) << "peeking does not take the key";
}

// What a key reader can be given, as an import holds a list to it: every
// keystroke of the keyboard, with the US layout and each DOS layout, through
// the product's own read path.
TEST_F(KeyboardTest, KeyReadersKnowWhatKeystrokesGive) {
  std::vector<const DosLayout*> layouts = {nullptr};
  for (const DosLayout& layout : dos_layouts()) {
    layouts.push_back(&layout);
  }
  std::size_t keystrokes = 0;
  for (const DosLayout* layout : layouts) {
    DosKeyboard& keyboard = pc.dos_keyboard();
    keyboard.set_layout(layout);
    for (const char type : {'N', 'E'}) {
      for (auto key = PcKey::a; key < PcKey::count;
           key = static_cast<PcKey>(static_cast<int>(key) + 1)) {
        for (const unsigned modifiers : {mod_none, mod_shift, mod_ctrl, mod_alt}) {
          for (const std::uint8_t locks : {0, shift_num_lock | shift_caps_lock}) {
            pc.keyboard().flush();
            keyboard.shift_state(0xFF, locks);
            keyboard.press(key, modifiers);
            std::uint16_t as_read = 0;
            if (!pc.keyboard().check(type == 'E', as_read) || as_read == 0) {
              continue;  // nothing stored, dropped by 00h, or Ctrl-Break
            }
            KeyCode got = 0;
            std::uint16_t raw_scan = 0;
            ASSERT_EQ(get_key(&got, &raw_scan, type), 1);
            SCOPED_TRACE(std::string(layout ? layout->name : "us") + ": " +
                         std::string(pc_key_name(key)) + " with " + std::to_string(modifiers) +
                         ", type " + type + ", as read " + hex(as_read));
            // A layout's character E0h or F0h reads as a gray key's or a
            // fill-in's: no list holds it as it was read.
            const std::uint16_t character = low_byte(as_read);
            if ((character != 0xE0 && character != 0xF0) || high_byte(as_read) == 0 ||
                layout == nullptr) {
              EXPECT_TRUE(keystroke_reads_as(as_read, type));
            }
            EXPECT_TRUE(get_key_gives(got, type)) << hex(got);
            ++keystrokes;
          }
        }
      }
    }
  }
  EXPECT_GT(keystrokes, 10000u);
  const struct {
    std::uint16_t code;
    bool read_normal, read_enhanced, given_normal, given_enhanced;
  } codes[] = {
      {0x48E0, false, true, false, false},  // gray Up, before and after the table
      {0x4800, true, true, true, true},     // and Pad 8 with NumLock off
      {0xE00D, false, true, false, false},  // Pad Enter
      {0x8C00, false, true, false, true},   // Alt+F12: enhanced keyboards only
      {0x1A00, true, true, true, true},     // Alt+[: a fill-in, but KEYB stores it plain
      {0x1AF0, false, false, false, false},
      {0x2794, true, true, true, true},      // German ö on the key right of L
      {0x00E9, true, true, true, true},      // Alt with keypad 233
      {0x1EE0, false, false, false, false},  // no key but a gray one carries E0h
      {0x1D00, false, false, false, false},  // Ctrl alone stores nothing
      {0xFFFF, false, false, false, false},
      {0x0000, false, false, true, true},  // Alt with keypad 224, whose E0h the table takes
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(hex(c.code));
    EXPECT_EQ(keystroke_reads_as(c.code, 'N'), c.read_normal);
    EXPECT_EQ(keystroke_reads_as(c.code, 'E'), c.read_enhanced);
    EXPECT_EQ(get_key_gives(c.code, 'N'), c.given_normal);
    EXPECT_EQ(get_key_gives(c.code, 'E'), c.given_enhanced);
  }
}

TEST(FindKey, FirstEqualEntryInAllSixteenBits) {
  const KeyCode list[] = {0x3B00, 0x1E61, 0x4800, 0x2146, 0x1E61};
  EXPECT_EQ(find_key(0x1E61, KeyList(list, 0)), 0);
  EXPECT_EQ(find_key(0x1E61, KeyList(list)), 2);
  EXPECT_EQ(find_key(0x3B00, KeyList(list)), 1);
  EXPECT_EQ(find_key(0x1E41, KeyList(list)), 0) << "differs only in its character byte";
}

}  // namespace
