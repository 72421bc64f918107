// The measured Windows key records of tests/data/win32_keys.tsv, read for the
// tests of both roads they take: the Windows console's, and win32-input-mode's.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tsv_helpers.h"
#include "tests/ui/console/stored_words.h"
#include "ui/console/win32_keys.h"

struct Win32Row {
  std::string name;
  std::vector<Win32KeyRecord> records;
  std::string stored;  // the words read back with function 10h, "-" for none
  std::string shift;   // function 12h's AX after the records, "" when not checked
};

inline std::uint32_t win32_state(const std::string& text) {
  static const std::pair<const char*, std::uint32_t> names[] = {
      {"ralt", win_right_alt},     {"lalt", win_left_alt},  {"rctrl", win_right_ctrl},
      {"lctrl", win_left_ctrl},    {"shift", win_shift},    {"num", win_num_lock},
      {"scroll", win_scroll_lock}, {"caps", win_caps_lock}, {"enh", win_enhanced}};
  std::uint32_t state = 0;
  std::stringstream flags(text);
  std::string flag;
  while (std::getline(flags, flag, '|')) {
    for (const auto& [name, bit] : names) {
      if (flag == name)
        state |= bit;
    }
  }
  return state;
}

// "+VK:SCAN:CHAR:STATE", "-..." or, pressed and let go, "VK:SCAN:CHAR:STATE".
inline std::vector<Win32KeyRecord> win32_records(const std::string& text) {
  std::vector<Win32KeyRecord> records;
  std::stringstream words(text);
  std::string word;
  while (words >> word) {
    const char sign = word[0] == '+' || word[0] == '-' ? word[0] : 0;
    std::stringstream fields(sign ? word.substr(1) : word);
    std::string vk, scan, character, state;
    std::getline(fields, vk, ':');
    std::getline(fields, scan, ':');
    std::getline(fields, character, ':');
    std::getline(fields, state);
    Win32KeyRecord r;
    r.key_down = sign != '-';
    r.virtual_key_code = static_cast<std::uint16_t>(std::stoul(vk, nullptr, 16));
    r.virtual_scan_code = static_cast<std::uint16_t>(std::stoul(scan, nullptr, 16));
    r.unicode_char = static_cast<std::uint16_t>(std::stoul(character, nullptr, 16));
    r.control_key_state = win32_state(state);
    records.push_back(r);
    if (sign == 0) {
      r.key_down = false;
      r.unicode_char = 0;
      records.push_back(r);
    }
  }
  return records;
}

inline std::vector<Win32Row> win32_rows() {
  std::vector<Win32Row> rows;
  for (const auto& f : read_tsv("win32_keys.tsv")) {
    if (f[0].empty() || f[0].starts_with("#"))
      continue;
    rows.push_back(Win32Row{f[0], win32_records(f[1]), f[2], f[3]});
  }
  return rows;
}

inline std::string win32_shift(const BiosKeyboard& keyboard) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", keyboard.extended_shift_flags());
  return text;
}
