// Key names: six rules tried in order, the first that applies gives the whole
// name. Names are code page 437 text; "\xF9" is the small bullet that joins a
// modifier to its key (Ctl∙F5).
#include "app/key_names.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace {

constexpr std::string_view ctl = "Ctl\xF9";
constexpr std::string_view alt = "Alt\xF9";
constexpr std::string_view shft = "Shft\xF9";
constexpr std::string_view gray = "g\xF9";

// The cursor pad: base name by scan code, in three columns (plain, Ctrl, Alt on
// the gray block). Scan 9Ah lies in the Alt column's range but is no key: it
// would be Alt with the keypad '-' place, which the BIOS reports as 4A00h.
// We keep it out of the pad, so 9A00h is named by the Alt rule ("Alt∙", like
// every other code no key delivers) and 9AE0h as unknown.
struct PadKey {
  std::uint8_t plain, ctrl, alt_gray;  // 0: no such code
  const char* name;
};
constexpr std::array<PadKey, 11> pad_keys = {{
    {0x47, 0x77, 0x97, "Home"},
    {0x48, 0x8D, 0x98, "Up"},
    {0x49, 0x84, 0x99, "PgUp"},
    {0x4B, 0x73, 0x9B, "Left"},
    {0x4C, 0x8F, 0x00, "Cntr"},
    {0x4D, 0x74, 0x9D, "Right"},
    {0x4F, 0x75, 0x9F, "End"},
    {0x50, 0x91, 0xA0, "Down"},
    {0x51, 0x76, 0xA1, "PgDn"},
    {0x52, 0x92, 0xA2, "Ins"},
    {0x53, 0x93, 0xA3, "Del"},
}};

// Function keys: the first scan code of each run of ten, and of each pair F11/F12.
struct FunctionRow {
  std::uint8_t f1, f11;
  std::string_view prefix;
};
constexpr std::array<FunctionRow, 4> function_rows = {{
    {0x3B, 0x85, ""},
    {0x54, 0x87, shft},
    {0x5E, 0x89, ctl},
    {0x68, 0x8B, alt},
}};

// The scan codes that stand for a Ctrl key even when the character says nothing.
constexpr std::array<std::uint8_t, 7> ctrl_scans = {0x03, 0x0F, 0x8E, 0x90, 0x94, 0x95, 0x96};

// The gray keypad operators under Ctrl.
struct GrayCtrl {
  std::uint8_t scan;
  const char* name;
};
constexpr std::array<GrayCtrl, 4> gray_ctrl = {{
    {0x8E, "-"},
    {0x90, "+"},
    {0x95, "/"},
    {0x96, "*"},
}};

// What follows "Alt∙" for each scan code; empty where there is nothing.
constexpr std::array<std::string_view, 256> alt_table() {
  std::array<std::string_view, 256> t{};
  t[0x01] = "Esc";
  t[0x0E] = "BkSpace";
  constexpr std::string_view row1 = "QWERTYUIOP", row2 = "ASDFGHJKL", row3 = "ZXCVBNM";
  constexpr std::string_view digits = "1234567890";
  for (std::size_t i = 0; i < row1.size(); ++i)
    t[0x10 + i] = row1.substr(i, 1);
  for (std::size_t i = 0; i < row2.size(); ++i)
    t[0x1E + i] = row2.substr(i, 1);
  for (std::size_t i = 0; i < row3.size(); ++i)
    t[0x2C + i] = row3.substr(i, 1);
  for (std::size_t i = 0; i < digits.size(); ++i)
    t[0x78 + i] = digits.substr(i, 1);
  t[0x1A] = "[";
  t[0x1B] = "]";
  t[0x1C] = "Enter";
  t[0x27] = ";";
  t[0x28] = "'";
  t[0x29] = "`";
  t[0x2B] = "\\";
  t[0x33] = ",";
  t[0x34] = ".";
  t[0x35] = "/";
  t[0x37] = "g\xF9*";
  t[0x4A] = "g\xF9-";
  t[0x4E] = "g\xF9+";
  t[0x82] = "-";
  t[0x83] = "=";
  t[0xA4] = "g\xF9/";
  t[0xA5] = "Tab";
  t[0xA6] = "Enter";
  return t;
}
constexpr std::array<std::string_view, 256> alt_texts = alt_table();

// Room for the longest name, "Unknown: S:255  A:255", and its NUL.
char name_buffer[22];

const char* set_name(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  std::size_t length = 0;
  for (std::string_view part : {a, b, c}) {
    const std::size_t room = sizeof name_buffer - 1 - length;
    const std::size_t n = part.size() < room ? part.size() : room;
    part.copy(name_buffer + length, n);
    length += n;
  }
  name_buffer[length] = '\0';
  return name_buffer;
}

const PadKey* pad_key(unsigned scan, std::string_view& prefix) {
  for (const PadKey& k : pad_keys) {
    if (scan == k.plain || scan == k.ctrl || (k.alt_gray != 0 && scan == k.alt_gray)) {
      prefix = scan == k.plain ? "" : scan == k.ctrl ? ctl : "Alt\xF9g\xF9";
      return &k;
    }
  }
  return nullptr;
}

const char* function_key_name(unsigned scan) {
  for (const FunctionRow& r : function_rows) {
    if (in_range(static_cast<std::uint16_t>(scan), r.f1, static_cast<std::uint16_t>(r.f1 + 9))) {
      char number[4];
      std::snprintf(number, sizeof number, "%u", scan - r.f1 + 1);
      return set_name(r.prefix, "F", number);
    }
    if (scan == r.f11 || scan == r.f11 + 1u) {
      return set_name(r.prefix, "F", scan == r.f11 ? "11" : "12");
    }
  }
  return nullptr;
}

bool is_ctrl_scan(unsigned scan) {
  for (std::uint8_t s : ctrl_scans) {
    if (scan == s)
      return true;
  }
  return false;
}

// Characters and Ctrl keys.
const char* character_name(unsigned scan, unsigned character) {
  if (scan == 0x94)
    return set_name(ctl, "Tab");
  if (scan == 0x0F)
    return set_name(character == 0 ? shft : "", "Tab");
  std::string_view prefix = (character < 0x20 || character == 0x7F) && character != 0x08 &&
                                    character != 0x0D && character != 0x1B
                                ? ctl
                                : "";
  switch (character) {
    case 0x0D:
    case 0x0A:
      return set_name(prefix, "Enter");
    case 0x08:
    case 0x7F:
      return set_name(prefix, "BkSpace");
    case 0x1B:
      return set_name(prefix, "Esc");
    default:
      break;
  }
  for (const GrayCtrl& g : gray_ctrl) {
    if (scan == g.scan)
      return set_name(prefix, gray, g.name);
  }
  if (character == 0x20)
    return set_name("Space");
  char c = static_cast<char>(character < 0x20 ? character + 0x40 : character);
  return set_name(prefix, std::string_view(&c, 1));
}

}  // namespace

const char* key_name(KeyCode key) {
  const std::uint8_t scan = static_cast<std::uint8_t>(high_byte(key));
  const std::uint8_t character = static_cast<std::uint8_t>(low_byte(key));
  const bool no_character = character == 0x00 || character == 0xE0;

  if (no_character && scan == 0)
    return set_name("");
  std::string_view prefix;
  if (no_character) {
    if (const PadKey* k = pad_key(scan, prefix))
      return set_name(prefix, k->name);
  }
  if (character == 0) {
    if (const char* name = function_key_name(scan))
      return name;
  }
  if (scan == 0 || is_ctrl_scan(scan) || in_range(static_cast<std::uint16_t>(character), 1, 0x7F)) {
    return character_name(scan, character);
  }
  if (character != 0) {
    std::snprintf(name_buffer, sizeof name_buffer, "Unknown: S:%u  A:%u", unsigned{scan},
                  unsigned{character});
    return name_buffer;
  }
  if (scan == 0x72)
    return set_name(ctl, "PrtScr");
  return set_name(alt, alt_texts[scan]);
}

std::string key_information_line(KeyCode key, std::uint16_t raw_scan) {
  char line[81];
  std::snprintf(line, sizeof line, "%-11s  Scan:%-3d (0x%02x)   Ascii:%-3d (0x%02x)", key_name(key),
                raw_scan, raw_scan, low_byte(key), low_byte(key));
  return line;
}
