// Small text routines of the toolkit.
#pragma once

#include <cstdint>

#include "ui/console/key_code.h"

// width / 2 - length / 2 blanks (each half rounded down, never fewer than
// none), then the text; at most 81 characters, so a text wider than its width
// starts at once and one longer than 81 characters is cut there. The result
// lives in a buffer of the routine's that the next call overwrites.
const char* center_text(const char* text, int width);
// Removes trailing characters equal to c; a c not exactly one character long
// removes nothing.
char* trim_right(char* string, const char* c);
// Removes leading characters equal to the first character of c (none when c is
// empty).
char* trim_left(char* string, const char* c);
char* trim(char* string, const char* c);  // trim_right, then trim_left
// The value in decimal, commas between groups of three digits when it is above
// 999 (never for a negative value). Same storage rule as center_text.
const char* format_thousands(std::int32_t value);
// The upper-case form of the key's character byte (a-z only, whatever the locale).
int upper_key_char(KeyCode key);
