// Windows key records through the translator into the DOS keyboard: the
// measured table (whose rows win32_input_mode_test also sends as terminal
// bytes), the shift bytes, and the words of a German DOS layout table.
#include "ui/console/win32_keys.h"

#include <gtest/gtest.h>

#include "tests/ui/console/caps_lock_words.h"
#include "tests/ui/console/german_dos_layout.h"
#include "tests/ui/console/win32_records.h"

namespace {

constexpr std::uint32_t enh = win_enhanced, lctrl = win_left_ctrl, rctrl = win_right_ctrl,
                        lalt = win_left_alt, ralt = win_right_alt, shift = win_shift,
                        num = win_num_lock, caps = win_caps_lock;

Win32KeyRecord down(std::uint16_t vk, std::uint16_t scan, std::uint16_t ch, std::uint32_t state) {
  return Win32KeyRecord{true, 1, vk, scan, ch, state};
}
Win32KeyRecord up(std::uint16_t vk, std::uint16_t scan, std::uint32_t state) {
  return Win32KeyRecord{false, 1, vk, scan, 0, state};
}

TEST(Win32Keys, MeasuredRecordsStoreWhatDosStores) {
  const std::vector<Win32Row> rows = win32_rows();
  ASSERT_GT(rows.size(), 60u);
  for (const Win32Row& row : rows) {
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    for (const Win32KeyRecord& r : row.records)
      apply_win32_record(r, keyboard);
    EXPECT_EQ(stored_words(bios), row.stored) << row.name;
    if (!row.shift.empty()) {
      EXPECT_EQ(win32_shift(bios), row.shift) << row.name;
    }
  }
}

TEST(Win32Keys, ShiftByteFollowsDownsAndUpsOnly) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  apply_win32_record(down(0x10, 0x36, 0, shift), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), shift_right);
  apply_win32_record(down(0x10, 0x2A, 0, shift), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), shift_right | shift_left);
  apply_win32_record(up(0x10, 0x36, shift), keyboard);  // left still held
  EXPECT_EQ(keyboard.shift_flags(), shift_left);
  apply_win32_record(up(0x10, 0x2A, 0), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), 0);

  apply_win32_record(down(0x11, 0x1D, 0, rctrl | enh), keyboard);
  EXPECT_EQ(bios.extended_shift_flags(), 0x0400 | shift_ctrl);
  apply_win32_record(down(0x12, 0x38, 0, lalt | rctrl), keyboard);
  EXPECT_EQ(bios.extended_shift_flags(), 0x0600 | shift_ctrl | shift_alt);
  apply_win32_record(up(0x11, 0x1D, lalt | enh), keyboard);
  apply_win32_record(up(0x12, 0x38, 0), keyboard);
  EXPECT_EQ(bios.extended_shift_flags(), 0);

  // Locks come from the control state; NumLock held shows in the high byte.
  apply_win32_record(down(0x90, 0x45, 0, num | enh), keyboard);
  EXPECT_EQ(bios.extended_shift_flags(), 0x2000 | shift_num_lock);
  apply_win32_record(up(0x90, 0x45, num | enh), keyboard);
  EXPECT_EQ(bios.extended_shift_flags(), shift_num_lock);
  apply_win32_record(up(0x41, 0x1E, caps | win_scroll_lock), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), shift_caps_lock | shift_scroll_lock);
  EXPECT_TRUE(bios.empty());  // key-ups store nothing

  // Gray Ins toggles the insert bit, which the records leave alone after.
  apply_win32_record(down(0x2D, 0x52, 0, enh), keyboard);
  apply_win32_record(up(0x2D, 0x52, enh), keyboard);
  EXPECT_EQ(keyboard.shift_flags() & shift_insert, shift_insert);
}

TEST(Win32Keys, RepeatCountIsBounded) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  Win32KeyRecord a = down(0x41, 0x1E, 'a', 0);
  a.repeat_count = 3;
  apply_win32_record(a, keyboard);
  EXPECT_EQ(stored_words(bios), "1E61 1E61 1E61");
  a.repeat_count = 0xFFFF;
  apply_win32_record(a, keyboard);
  EXPECT_EQ(bios.size(), 32u);
}

// The console gives physical scan codes: with the DOS table of the layout the
// words are the table's, the same as a terminal's on Linux.
TEST(Win32Keys, TheDosLayoutMakesTheWordsOfPhysicalKeys) {
  struct {
    const char* what;
    Win32KeyRecord record;
    const char* stored;
  } cases[] = {
      {"AltGr+E, the euro sign", down(0x45, 0x12, 0x20AC, ralt | lctrl), "1200"},
      {"AltGr+Q", down(0x51, 0x10, '@', ralt | lctrl), "1040"},
      {"o umlaut", down(0xC0, 0x27, 0xF6, 0), "2794"},
      {"Alt+O umlaut", down(0xC0, 0x27, 0, lalt), "2700"},
      {"the 102nd key's <", down(0xE2, 0x56, '<', 0), "563C"},
      {"Ctrl+Z on the Y key", down(0x5A, 0x15, 0x1A, lctrl), "2C1A"},
      // What the Windows layout types there does not decide: DOS's level does.
      {"AltGr+1, nothing typed", down(0x31, 0x02, 0, ralt | lctrl), "027C"},
      {"AltGr+1 typing another character", down(0x31, 0x02, 0xB9, ralt | lctrl), "027C"},
      {"Shift+AltGr+1, nothing at DOS's level", down(0x31, 0x02, 0xA1, ralt | lctrl | 0x10),
       "7800"},
      {"CapsLock and A", down(0x41, 0x1E, 'A', 0x80), "1E41"},
  };
  for (const auto& c : cases) {
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    keyboard.set_layout(&german_dos_layout);
    apply_win32_record(c.record, keyboard);
    EXPECT_EQ(stored_words(bios), c.stored) << c.what;
  }
  // The dead key stores nothing; the console composes what follows.
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  keyboard.set_layout(&german_dos_layout);
  apply_win32_record(down(0xDC, 0x29, 0, 0), keyboard);
  apply_win32_record(down(0x41, 0x1E, 0xE2, 0), keyboard);
  EXPECT_EQ(stored_words(bios), "1E83");
}

// CapsLock in the control state, Shift's key down first where it is held: the
// DOS table's CapsLock words for every key of every layout, whatever the
// Windows layout types.
TEST(Win32Keys, CapsLockGivesTheLayoutsCapsLockColumns) {
  const std::string misses = caps_lock_misses([](const DosLayout& layout, PcKey key, bool held) {
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    keyboard.set_layout(&layout);
    const std::uint32_t state = caps | (held ? shift : 0);
    if (held)
      apply_win32_record(down(0x10, 0x2A, 0, state), keyboard);
    const std::uint16_t scan = pc_key_info(key).scan;
    apply_win32_record(down(0, scan, 0, state), keyboard);
    apply_win32_record(up(0, scan, state), keyboard);
    return stored_words(bios);
  });
  EXPECT_EQ(misses, "");
  // The French 1 key: the digit with CapsLock, & with Shift too.
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  keyboard.set_layout(find_dos_layout("fr"));
  apply_win32_record(down(0x31, 0x02, '&', caps), keyboard);
  apply_win32_record(down(0x31, 0x02, '1', caps | shift), keyboard);
  EXPECT_EQ(stored_words(bios), "0231 0226");
}

}  // namespace
