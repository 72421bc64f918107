// What a test reads back from the BIOS keyboard buffer.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "ui/console/bios_keyboard.h"

// Every word the buffer holds, read with function 10h, as "1E61 3B00"; "-"
// for none.
inline std::string stored_words(BiosKeyboard& keyboard) {
  std::string out;
  while (std::optional<std::uint16_t> word = keyboard.read(true)) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%04X", out.empty() ? "" : " ", *word);
    out += text;
  }
  return out.empty() ? "-" : out;
}
