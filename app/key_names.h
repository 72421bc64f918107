// The short names under which key codes are shown (Ctl∙F5, Alt∙X, PgUp...).
#pragma once

#include <cstdint>
#include <string>

#include "ui/console/key_code.h"

// Code page 437 text, valid until the next call; at most 21 characters.
const char* key_name(KeyCode key);

// The key information line of row 25, as the definition dialogue and keyview
// show it: the name, the scan code as the keyboard service reported it, the
// character byte. Code page 437 text, at most 80 characters.
std::string key_information_line(KeyCode key, std::uint16_t raw_scan);
