// The compiled-in DOS layouts, and which of them a host's layout name means.
#include "ui/console/dos_layout.h"

#include <algorithm>

#include "ui/console/cp437.h"

namespace {

#include "ui/console/dos_layout_table.inc"

struct XkbName {
  std::string_view layout;
  std::string_view variant;
  std::string_view dos;  // empty: DOS has no table for it
};
// Variants not listed here are other arrangements (Dvorak, Colemak, Neo, Mac,
// phonetic, ...): no DOS table fits them.
constexpr XkbName xkb_names[] = {
    {"us", "", "us"},
    {"de", "", "gr"},
    {"at", "", "gr"},
    {"fr", "", "fr"},
    {"fr", "oss", "fr"},
    {"fr", "oss_latin9", "fr"},
    {"fr", "oss_nodeadkeys", "fr"},
    {"fr", "latin9_nodeadkeys", "fr"},
    {"gb", "", "uk"},
    {"gb", "extd", "uk"},
    {"gb", "intl", "uk"},
    {"es", "", "sp"},
    {"it", "", "it"},
    {"se", "", "sv"},
    {"no", "", "no"},
    {"dk", "", "dk"},
    {"fi", "", "su"},
    {"fi", "classic", "su"},
    {"pt", "", "po"},
    {"be", "", "be"},
    {"be", "oss", "be"},
    {"be", "oss_latin9", "be"},
    {"ch", "", "sg"},
    {"ch", "de", "sg"},
    {"ch", "de_nodeadkeys", "sg"},
    {"ch", "legacy", "sg"},
    {"ch", "fr", "sf"},
    {"ch", "fr_nodeadkeys", "sf"},
    {"nl", "", "nl"},
    {"latam", "", "la"},
    {"ca", "", "cf"},
    {"ca", "fr", "cf"},
    {"ca", "fr-legacy", "cf"},
    {"ca", "eng", "us"},
};
// Variants that change only dead keys or a few AltGr symbols: the layout's own table.
constexpr std::string_view same_arrangement[] = {
    "basic",     "nodeadkeys", "sundeadkeys",    "winkeys",
    "deadtilde", "deadacute",  "deadgraveacute", "latin9",
};

struct WindowsName {
  std::uint16_t id;
  std::string_view dos;  // empty: DOS has no table for it
};
// Whole language identifiers first, then the primary language alone (low 10 bits).
constexpr WindowsName windows_languages[] = {
    {0x0809, "uk"},  // English (United Kingdom)
    {0x1809, ""},    // English (Ireland): its own keyboard
    {0x0807, "sg"},  // German (Switzerland)
    {0x1407, "sg"},  // German (Liechtenstein)
    {0x080C, "be"},  // French (Belgium)
    {0x0C0C, "cf"},  // French (Canada)
    {0x100C, "sf"},  // French (Switzerland)
    {0x0813, "be"},  // Dutch (Belgium)
    {0x040A, "sp"},  // Spanish (Spain, traditional sort)
    {0x0C0A, "sp"},  // Spanish (Spain)
    {0x0816, "po"},  // Portuguese (Portugal)
};
constexpr WindowsName windows_primary_languages[] = {
    {0x09, "us"},  // English
    {0x07, "gr"},  // German
    {0x0C, "fr"},  // French
    {0x13, "nl"},  // Dutch
    {0x0A, "la"},  // Spanish outside Spain
    {0x10, "it"},  // Italian
    {0x1D, "sv"},  // Swedish
    {0x14, "no"},  // Norwegian
    {0x06, "dk"},  // Danish
    {0x0B, "su"},  // Finnish
};

const DosLayout* layout_named(std::string_view dos) {
  return dos.empty() ? nullptr : find_dos_layout(dos);
}

// The upper half of code page 850, which the layouts without a 437 form load
// (858 is the same with the euro sign for the dotless i at D5h).
// clang-format off
constexpr std::array<char32_t, 128> cp850_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on

}  // namespace

char32_t dos_code_page_char(std::uint8_t byte, std::uint16_t code_page) {
  if (byte < 0x80 || (code_page != 850 && code_page != 858))
    return cp437_to_unicode(byte);
  if (code_page == 858 && byte == 0xD5)
    return U'\u20AC';
  return cp850_upper[byte - 0x80];
}

std::optional<std::uint8_t> dos_code_page_byte(char32_t c, const DosLayout& layout) {
  if (layout.code_page != 850 && layout.code_page != 858)
    return unicode_to_cp437(c);
  if (c >= 0x20 && c < 0x7F)
    return static_cast<std::uint8_t>(c);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (dos_code_page_char(static_cast<std::uint8_t>(byte), layout.code_page) == c)
      return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

std::span<const DosLayout> dos_layouts() {
  return all_layouts;
}

const DosLayout* find_dos_layout(std::string_view name) {
  const std::span<const DosLayout> all = dos_layouts();
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const DosLayout& l) { return l.name == name; });
  return found == all.end() ? nullptr : &*found;
}

const DosKeyRow* find_dos_key(const DosLayout& layout, PcKey key) {
  const auto found = std::find_if(layout.keys.begin(), layout.keys.end(),
                                  [&](const DosKeyRow& row) { return row.key == key; });
  return found == layout.keys.end() ? nullptr : &*found;
}

const DosDeadKey* find_dos_dead_key(const DosLayout& layout, PcKey key, DosLevel level) {
  const auto found =
      std::find_if(layout.dead_keys.begin(), layout.dead_keys.end(),
                   [&](const DosDeadKey& dead) { return dead.key == key && dead.level == level; });
  return found == layout.dead_keys.end() ? nullptr : &*found;
}

const DosCompose* find_dos_compose(const DosDeadKey& dead, PcKey key, DosLevel level) {
  const auto found =
      std::find_if(dead.compose.begin(), dead.compose.end(),
                   [&](const DosCompose& c) { return c.key == key && c.level == level; });
  return found == dead.compose.end() ? nullptr : &*found;
}

const DosLayout* dos_layout_for_xkb(std::string_view layout, std::string_view variant) {
  const auto named = [&](std::string_view v) {
    return std::find_if(std::begin(xkb_names), std::end(xkb_names),
                        [&](const XkbName& n) { return n.layout == layout && n.variant == v; });
  };
  auto found = named(variant);
  if (found == std::end(xkb_names) &&
      std::find(std::begin(same_arrangement), std::end(same_arrangement), variant) !=
          std::end(same_arrangement)) {
    found = named("");
  }
  return found == std::end(xkb_names) ? nullptr : layout_named(found->dos);
}

std::string xkb_name_for_dos(std::string_view code) {
  // The first row of a code is its plain arrangement.
  for (const XkbName& n : xkb_names)
    if (!code.empty() && n.dos == code)
      return std::string(n.layout) + (n.variant.empty() ? "" : "(" + std::string(n.variant) + ")");
  return "";
}

const DosLayout* dos_layout_named(std::string_view name) {
  if (const DosLayout* layout = find_dos_layout(name))
    return layout;
  const std::size_t open = name.find('(');
  if (open == std::string_view::npos)
    return dos_layout_for_xkb(name, "");
  if (!name.ends_with(')'))
    return nullptr;
  return dos_layout_for_xkb(name.substr(0, open), name.substr(open + 1, name.size() - open - 2));
}

const DosLayout* dos_layout_for_windows(std::uint16_t language_id) {
  const auto in = [](const auto& table, std::uint16_t id) {
    return std::find_if(std::begin(table), std::end(table),
                        [&](const WindowsName& n) { return n.id == id; });
  };
  if (const auto found = in(windows_languages, language_id); found != std::end(windows_languages)) {
    return layout_named(found->dos);
  }
  const auto found = in(windows_primary_languages, language_id & 0x3FF);
  return found == std::end(windows_primary_languages) ? nullptr : layout_named(found->dos);
}

DosLevel dos_character_level(bool shift, bool altgr) {
  if (altgr)
    return shift ? DosLevel::shift_altgr : DosLevel::altgr;
  return shift ? DosLevel::shift : DosLevel::plain;
}

bool dos_types(const DosLayout& layout, PcKey key, DosLevel level, char32_t c) {
  const DosKeyRow* row = find_dos_key(layout, key);
  const std::optional<std::uint8_t> byte = dos_code_page_byte(c, layout);
  if (row == nullptr || !byte)
    return false;
  const std::uint16_t word = row->word[static_cast<std::size_t>(level)];
  return word != 0 && (word & 0xFF) == *byte;
}
