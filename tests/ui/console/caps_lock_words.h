// KEYB's CapsLock on every compiled layout: each key with a row pressed with
// CapsLock on, with and without Shift, against the table's CapsLock columns.
// A source under test says what it stores for the keystroke.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "ui/console/dos_layout.h"

// The words a source stored for the key with CapsLock on ("-" for none, as
// stored_words reads them).
using CapsLockSource = std::function<std::string(const DosLayout&, PcKey, bool shift)>;

// What DOS stores: the CapsLock column's word; nothing for a dead key there.
inline std::string caps_lock_word(const DosLayout& layout, const DosKeyRow& row, bool shift) {
  const DosLevel level = shift ? DosLevel::shift_caps : DosLevel::caps;
  const std::uint16_t word = row.word[static_cast<std::size_t>(level)];
  if (word == 0 || find_dos_dead_key(layout, row.key, level) != nullptr)
    return "-";
  char text[8];
  std::snprintf(text, sizeof text, "%04X", word);
  return text;
}

// One line per layout with a miss: "fr: 20 of 98 wrong: digit_1 0226 (DOS
// 0231) ..."; empty when the source stores every word DOS does.
inline std::string caps_lock_misses(const CapsLockSource& stored) {
  std::string report;
  for (const DosLayout& layout : dos_layouts()) {
    unsigned total = 0, wrong = 0;
    std::string examples;
    for (const DosKeyRow& row : layout.keys) {
      for (const bool shift : {false, true}) {
        ++total;
        const std::string want = caps_lock_word(layout, row, shift);
        const std::string got = stored(layout, row.key, shift);
        if (got == want)
          continue;
        if (++wrong <= 4)
          examples += std::string(" ") + (shift ? "Shift+" : "") +
                      std::string(pc_key_name(row.key)) + " " + got + " (DOS " + want + ")";
      }
    }
    if (wrong != 0)
      report += std::string(layout.name) + ": " + std::to_string(wrong) + " of " +
                std::to_string(total) + " wrong:" + examples + "\n";
  }
  return report;
}
