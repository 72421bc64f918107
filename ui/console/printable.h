// Text from outside (a list's field, a path, a layout name) as a message
// shows it: nothing in it can steer the terminal, and a flood stays short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// About as much of a field as a message line can hold beside its own words.
inline constexpr std::size_t printable_field_limit = 60;

// text with every control character (C0, DEL, C1) and every byte that is not
// UTF-8 written as \xHH, one escape a byte. When that comes to more than
// max_characters characters, its start and end are kept around "...", whole
// escapes only, so that it shows at most max_characters.
std::string printable(std::string_view text, std::size_t max_characters = printable_field_limit);
// The same, added to the end of out: a message built in one string.
void append_printable(std::string& out, std::string_view text,
                      std::size_t max_characters = printable_field_limit);
