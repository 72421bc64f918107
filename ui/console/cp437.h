// Code page 437: the character set of the PC text screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode character that the PC shows for a byte, control range included
// (01h is a smiling face, 7Fh a house). Byte 0 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte that shows a Unicode character; nullopt when code page 437 has none.
// The control-range glyphs map back to 01h-1Fh, U+2302 to 7Fh; plain ASCII maps
// to itself.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character);
// CP437 bytes as UTF-8 text.
std::string cp437_to_utf8(std::string_view bytes);
// UTF-8 text as CP437 bytes; characters outside the code page are left out.
std::string utf8_to_cp437(std::string_view text);
