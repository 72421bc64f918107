// UTF-8, strictly: the one decoder of terminal input, the tests' text and
// code page 437 conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// decode_utf8 results besides a length.
inline constexpr std::size_t utf8_incomplete = 0;               // the text ends inside a character
inline constexpr std::size_t utf8_invalid = std::string::npos;  // not UTF-8 at s[0]

// The length of the character that starts s (not empty), its value in out.
// Overlong forms, surrogates, values past U+10FFFF and stray continuation
// bytes are invalid.
std::size_t decode_utf8(std::string_view s, char32_t& out);
void append_utf8(std::string& out, char32_t c);
