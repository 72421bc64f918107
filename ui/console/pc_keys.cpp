// The PC key table and its lookups.
#include "ui/console/pc_keys.h"

#include <array>
#include <utility>

namespace {

using K = PcKey;
constexpr std::uint8_t sl = shift_left, sr = shift_right, sc = shift_ctrl, sa = shift_alt;

// One row per PcKey, in enum order (checked below). Pause has no make code of
// its own (E1 1D 45); it keeps E0 46, the code Ctrl+Break sends, and 45h stays
// NumLock's, as set 1 has it.
// clang-format off
constexpr PcKeyInfo table[] = {
    {K::none, "", 0, false, 0, 0, 0, 0},
    {K::a, "A", 0x1E, false, 'a', 'A', 0, 0},
    {K::b, "B", 0x30, false, 'b', 'B', 0, 0},
    {K::c, "C", 0x2E, false, 'c', 'C', 0, 0},
    {K::d, "D", 0x20, false, 'd', 'D', 0, 0},
    {K::e, "E", 0x12, false, 'e', 'E', 0, 0},
    {K::f, "F", 0x21, false, 'f', 'F', 0, 0},
    {K::g, "G", 0x22, false, 'g', 'G', 0, 0},
    {K::h, "H", 0x23, false, 'h', 'H', 0, 0},
    {K::i, "I", 0x17, false, 'i', 'I', 0, 0},
    {K::j, "J", 0x24, false, 'j', 'J', 0, 0},
    {K::k, "K", 0x25, false, 'k', 'K', 0, 0},
    {K::l, "L", 0x26, false, 'l', 'L', 0, 0},
    {K::m, "M", 0x32, false, 'm', 'M', 0, 0},
    {K::n, "N", 0x31, false, 'n', 'N', 0, 0},
    {K::o, "O", 0x18, false, 'o', 'O', 0, 0},
    {K::p, "P", 0x19, false, 'p', 'P', 0, 0},
    {K::q, "Q", 0x10, false, 'q', 'Q', 0, 0},
    {K::r, "R", 0x13, false, 'r', 'R', 0, 0},
    {K::s, "S", 0x1F, false, 's', 'S', 0, 0},
    {K::t, "T", 0x14, false, 't', 'T', 0, 0},
    {K::u, "U", 0x16, false, 'u', 'U', 0, 0},
    {K::v, "V", 0x2F, false, 'v', 'V', 0, 0},
    {K::w, "W", 0x11, false, 'w', 'W', 0, 0},
    {K::x, "X", 0x2D, false, 'x', 'X', 0, 0},
    {K::y, "Y", 0x15, false, 'y', 'Y', 0, 0},
    {K::z, "Z", 0x2C, false, 'z', 'Z', 0, 0},
    {K::digit_1, "1", 0x02, false, '1', '!', 0, 0},
    {K::digit_2, "2", 0x03, false, '2', '@', 0, 0},
    {K::digit_3, "3", 0x04, false, '3', '#', 0, 0},
    {K::digit_4, "4", 0x05, false, '4', '$', 0, 0},
    {K::digit_5, "5", 0x06, false, '5', '%', 0, 0},
    {K::digit_6, "6", 0x07, false, '6', '^', 0, 0},
    {K::digit_7, "7", 0x08, false, '7', '&', 0, 0},
    {K::digit_8, "8", 0x09, false, '8', '*', 0, 0},
    {K::digit_9, "9", 0x0A, false, '9', '(', 0, 0},
    {K::digit_0, "0", 0x0B, false, '0', ')', 0, 0},
    {K::grave, "`", 0x29, false, '`', '~', 0, 0},
    {K::minus, "-", 0x0C, false, '-', '_', 0, 0},
    {K::equals, "=", 0x0D, false, '=', '+', 0, 0},
    {K::left_bracket, "[", 0x1A, false, '[', '{', 0, 0},
    {K::right_bracket, "]", 0x1B, false, ']', '}', 0, 0},
    {K::backslash, "\\", 0x2B, false, '\\', '|', 0, 0},
    {K::semicolon, ";", 0x27, false, ';', ':', 0, 0},
    {K::apostrophe, "'", 0x28, false, '\'', '"', 0, 0},
    {K::comma, ",", 0x33, false, ',', '<', 0, 0},
    {K::period, ".", 0x34, false, '.', '>', 0, 0},
    {K::slash, "/", 0x35, false, '/', '?', 0, 0},
    {K::extra_backslash, "Extra \\ (102-key)", 0x56, false, '\\', '|', 0, 0},
    {K::space, "Space", 0x39, false, ' ', ' ', 0, 0},
    {K::tab, "Tab", 0x0F, false, '\t', 0, 0, 0},
    {K::enter, "Enter", 0x1C, false, '\r', '\r', 0, 0},
    {K::backspace, "Backspace", 0x0E, false, '\b', '\b', 0, 0},
    {K::esc, "Esc", 0x01, false, '\x1b', '\x1b', 0, 0},
    {K::f1, "F1", 0x3B, false, 0, 0, 0, 0},
    {K::f2, "F2", 0x3C, false, 0, 0, 0, 0},
    {K::f3, "F3", 0x3D, false, 0, 0, 0, 0},
    {K::f4, "F4", 0x3E, false, 0, 0, 0, 0},
    {K::f5, "F5", 0x3F, false, 0, 0, 0, 0},
    {K::f6, "F6", 0x40, false, 0, 0, 0, 0},
    {K::f7, "F7", 0x41, false, 0, 0, 0, 0},
    {K::f8, "F8", 0x42, false, 0, 0, 0, 0},
    {K::f9, "F9", 0x43, false, 0, 0, 0, 0},
    {K::f10, "F10", 0x44, false, 0, 0, 0, 0},
    {K::f11, "F11", 0x57, false, 0, 0, 0, 0},
    {K::f12, "F12", 0x58, false, 0, 0, 0, 0},
    {K::gray_insert, "Gray Insert", 0x52, true, 0, 0, 0, 0},
    {K::gray_delete, "Gray Delete", 0x53, true, 0, 0, 0, 0},
    {K::gray_home, "Gray Home", 0x47, true, 0, 0, 0, 0},
    {K::gray_end, "Gray End", 0x4F, true, 0, 0, 0, 0},
    {K::gray_page_up, "Gray PgUp", 0x49, true, 0, 0, 0, 0},
    {K::gray_page_down, "Gray PgDn", 0x51, true, 0, 0, 0, 0},
    {K::gray_up, "Gray Up", 0x48, true, 0, 0, 0, 0},
    {K::gray_down, "Gray Down", 0x50, true, 0, 0, 0, 0},
    {K::gray_left, "Gray Left", 0x4B, true, 0, 0, 0, 0},
    {K::gray_right, "Gray Right", 0x4D, true, 0, 0, 0, 0},
    // The keypad types its digits with NumLock on; they count as unshifted.
    {K::pad_7, "Pad 7", 0x47, false, '7', 0, 0, 0},
    {K::pad_8, "Pad 8", 0x48, false, '8', 0, 0, 0},
    {K::pad_9, "Pad 9", 0x49, false, '9', 0, 0, 0},
    {K::pad_4, "Pad 4", 0x4B, false, '4', 0, 0, 0},
    {K::pad_5, "Pad 5", 0x4C, false, '5', 0, 0, 0},
    {K::pad_6, "Pad 6", 0x4D, false, '6', 0, 0, 0},
    {K::pad_1, "Pad 1", 0x4F, false, '1', 0, 0, 0},
    {K::pad_2, "Pad 2", 0x50, false, '2', 0, 0, 0},
    {K::pad_3, "Pad 3", 0x51, false, '3', 0, 0, 0},
    {K::pad_0, "Pad 0", 0x52, false, '0', 0, 0, 0},
    {K::pad_dot, "Pad .", 0x53, false, '.', 0, 0, 0},
    {K::pad_star, "Pad *", 0x37, false, '*', '*', 0, 0},
    {K::pad_minus, "Pad -", 0x4A, false, '-', '-', 0, 0},
    {K::pad_plus, "Pad +", 0x4E, false, '+', '+', 0, 0},
    {K::pad_slash, "Pad /", 0x35, true, '/', '/', 0, 0},
    {K::pad_enter, "Pad Enter", 0x1C, true, '\r', '\r', 0, 0},
    {K::print_screen, "PrintScreen", 0x37, true, 0, 0, 0, 0},
    {K::pause, "Pause", 0x46, true, 0, 0, 0, 0},
    {K::caps_lock, "CapsLock", 0x3A, false, 0, 0, 0, shift_caps_lock},
    {K::num_lock, "NumLock", 0x45, false, 0, 0, 0, shift_num_lock},
    {K::scroll_lock, "ScrollLock", 0x46, false, 0, 0, 0, shift_scroll_lock},
    {K::left_shift, "Left Shift", 0x2A, false, 0, 0, sl, 0},
    {K::right_shift, "Right Shift", 0x36, false, 0, 0, sr, 0},
    {K::left_ctrl, "Left Ctrl", 0x1D, false, 0, 0, sc, 0},
    {K::right_ctrl, "Right Ctrl", 0x1D, true, 0, 0, sc, 0},
    {K::left_alt, "Left Alt", 0x38, false, 0, 0, sa, 0},
    {K::right_alt, "Right Alt", 0x38, true, 0, 0, sa, 0},
};
// clang-format on

static_assert(std::size(table) == static_cast<std::size_t>(PcKey::count));
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < std::size(table); ++i) {
    if (table[i].key != static_cast<PcKey>(i))
      return false;
  }
  return true;
}
static_assert(in_enum_order());

// The key typing each ASCII character, and the key of each make code, built
// at compile time from the table: the first row that has it wins, as in a scan
// of the table (a row's unshifted character before its shifted one).
struct TypingIndex {
  std::array<std::optional<UsKeyFor>, 0x80> by_char{};
  std::array<std::array<PcKey, 2>, 0x100> by_scan{};
};

constexpr TypingIndex build_typing_index() {
  TypingIndex index;
  for (auto& e0 : index.by_scan)
    e0.fill(PcKey::none);
  for (const PcKeyInfo& row : table) {
    for (const auto& [c, shifted] : {std::pair{row.plain, false}, std::pair{row.shifted, true}}) {
      const auto at = static_cast<unsigned char>(c);
      if (at != 0 && at < 0x80 && !index.by_char[at])
        index.by_char[at] = UsKeyFor{row.key, shifted};
    }
    PcKey& by_scan = index.by_scan[row.scan][row.e0 ? 1 : 0];
    if (row.key != PcKey::none && by_scan == PcKey::none)
      by_scan = row.key;
  }
  return index;
}

constexpr TypingIndex typing_index = build_typing_index();

// The other keystroke table's spellings.
struct Alias {
  std::string_view name;
  PcKey key;
};
constexpr Alias aliases[] = {
    {"Gray Ins", K::gray_insert},
    {"Gray Del", K::gray_delete},
    {"PrtScr", K::print_screen},
};

}  // namespace

const PcKeyInfo& pc_key_info(PcKey key) {
  const auto index = static_cast<std::size_t>(key);
  return index < std::size(table) ? table[index] : table[0];
}

PcKey pc_key_for_scan(std::uint8_t scan, bool e0) {
  return typing_index.by_scan[scan][e0 ? 1 : 0];
}

std::optional<UsKeyFor> us_key_typing(char32_t c) {
  if (c >= 0x80)
    return std::nullopt;
  return typing_index.by_char[c];
}

PcKey pc_key_from_name(std::string_view name) {
  if (name.empty())
    return PcKey::none;
  for (const PcKeyInfo& row : table) {
    if (row.name == name)
      return row.key;
  }
  for (const Alias& alias : aliases) {
    if (alias.name == name)
      return alias.key;
  }
  return PcKey::none;
}
