// Small text routines of the toolkit.
#pragma once

#include <cstdint>

#include "ui/console/key_code.h"

const char* center_text(const char* text, int width);
char* trim_right(char* string, const char* c);
char* trim_left(char* string, const char* c);
char* trim(char* string, const char* c);
const char* format_thousands(std::int32_t value);
int upper_key_char(KeyCode key);
