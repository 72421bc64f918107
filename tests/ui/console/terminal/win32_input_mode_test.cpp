// One table of Windows key records, two roads: each record as the Windows
// console gives it, and as win32-input-mode's bytes (CSI Vk;Sc;Uc;Kd;Cs;Rc _)
// through the terminal's decoder and layout step. Both must store the words
// DOS stores, and keep the same shift bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/console/terminal/compiled_layout.h"
#include "tests/ui/console/win32_records.h"
#include "ui/console/terminal/layout_input.h"

namespace {

std::string as_bytes(const Win32KeyRecord& r) {
  return "\x1b[" + std::to_string(r.virtual_key_code) + ";" + std::to_string(r.virtual_scan_code) +
         ";" + std::to_string(r.unicode_char) + ";" + (r.key_down ? "1" : "0") + ";" +
         std::to_string(r.control_key_state) + ";" + std::to_string(r.repeat_count) + "_";
}

TEST(Win32InputMode, BothRoadsStoreTheSameWordsAsDos) {
  for (const Win32Row& row : win32_rows()) {
    BiosKeyboard console_bios;
    DosKeyboard console_keys(console_bios);
    std::string bytes;
    for (const Win32KeyRecord& r : row.records) {
      apply_win32_record(r, console_keys);
      bytes += as_bytes(r);
    }
    const std::string console_words = stored_words(console_bios);
    EXPECT_EQ(console_words, row.stored) << row.name << ": the Windows console";
    // The terminal's layout step adds nothing: the records name the keys.
    for (const KeyboardLayout* layout : {&compiled_layout("us"), &compiled_layout("de")}) {
      TermDecoder decoder;
      std::vector<TermEvent> events;
      decoder.feed(bytes, events);
      BiosKeyboard bios;
      DosKeyboard keys(bios);
      for (const TermEvent& e : events)
        apply_layout_event(e, false, *layout, keys);
      EXPECT_EQ(stored_words(bios), console_words)
          << row.name << ": win32-input-mode, xkb layout " << layout->name();
      EXPECT_EQ(win32_shift(bios), win32_shift(console_bios))
          << row.name << ": win32-input-mode, xkb layout " << layout->name();
    }
  }
}

}  // namespace
