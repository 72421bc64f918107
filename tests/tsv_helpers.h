// The measured key tables under tests/data, read as rows of tab-separated fields.
#pragma once

#include <string>
#include <vector>

// Every row after the header, padded to at least 7 fields; row i is line i + 2.
std::vector<std::vector<std::string>> read_tsv(const std::string& name);
// The terminal table's byte notation: \e, \xHH, \\; everything else literal.
std::string unescape_bytes(const std::string& text);
