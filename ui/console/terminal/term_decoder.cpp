// Terminal bytes to PC keystrokes. The sequence grammar (where a sequence ends)
// is code; what each sequence means is in the tables below.
#include "ui/console/terminal/term_decoder.h"

#include <algorithm>
#include <array>

#include "ui/console/cp437.h"
#include "ui/console/utf8.h"

namespace {

constexpr char esc = '\x1b';
constexpr std::uint8_t shift_bits = shift_left | shift_right;

struct KeyMods {
  PcKey key = PcKey::none;
  unsigned modifiers = mod_none;
};

// Legacy terminals send characters, not keys; this gives them their US key.
KeyMods us_key_for(char32_t c) {
  if (const std::optional<UsKeyFor> us = us_key_typing(c))
    return {us->key, us->shifted ? mod_shift : mod_none};
  return {};
}

// A C0 control byte as the keystroke that usually sends it. Several keys send
// most of these (Ctrl+I and Tab, Ctrl+M and Enter, Ctrl+H and Ctrl+Backspace,
// Ctrl+2, Ctrl+Space and Ctrl+` for NUL): the plain key wins where there is one,
// else the Ctrl+letter or the PC's own Ctrl code for that character.
KeyMods control_key(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
      return {PcKey::digit_2, mod_ctrl};
    case 0x09:
      return {PcKey::tab, mod_none};
    case 0x0D:
      return {PcKey::enter, mod_none};
    case 0x1B:
      return {PcKey::esc, mod_none};
    case 0x1C:
      return {PcKey::backslash, mod_ctrl};
    case 0x1D:
      return {PcKey::right_bracket, mod_ctrl};
    case 0x1E:
      return {PcKey::digit_6, mod_ctrl};
    case 0x1F:
      return {PcKey::minus, mod_ctrl};
    case 0x7F:
      return {PcKey::backspace, mod_none};
    default:
      break;
  }
  if (byte >= 0x01 && byte <= 0x1A)
    return {us_key_for(U'a' + byte - 1).key, mod_ctrl};
  return {};
}

// ---------------------------------------------------------------------------
// Keys sent as CSI or SS3 sequences, found by introducer, final byte and
// number (the first parameter; on letter finals 1 or none). The modifiers
// come from the modifier parameter by arithmetic, never from the table.

// Which terminals send a row's bytes for its key.
enum class RowDialect : std::uint8_t { all, standard, rxvt };

struct KeyRow {
  char intro;  // '[' CSI, 'O' SS3
  char final_byte;
  std::uint32_t number;
  PcKey key;
  unsigned modifiers = mod_none;  // held by the form itself (rxvt's Shift arrows)
  RowDialect dialect = RowDialect::all;
};

constexpr RowDialect standard_only = RowDialect::standard;
constexpr RowDialect rxvt_only = RowDialect::rxvt;

// clang-format off
constexpr KeyRow key_rows[] = {
    // Cursor block, keypad 5 with NumLock off (CSI G: the Linux console) and
    // F1-F4 (kitty): CSI X, modified CSI 1;m X.
    {'[', 'A', 1, PcKey::gray_up}, {'[', 'B', 1, PcKey::gray_down},
    {'[', 'C', 1, PcKey::gray_right}, {'[', 'D', 1, PcKey::gray_left},
    {'[', 'H', 1, PcKey::gray_home}, {'[', 'F', 1, PcKey::gray_end},
    {'[', 'E', 1, PcKey::pad_5}, {'[', 'G', 1, PcKey::pad_5},
    {'[', 'P', 1, PcKey::f1}, {'[', 'Q', 1, PcKey::f2},
    {'[', 'R', 1, PcKey::f3}, {'[', 'S', 1, PcKey::f4},
    // Back-tab; rxvt's Shift arrows.
    {'[', 'Z', 1, PcKey::tab, mod_shift},
    {'[', 'a', 1, PcKey::gray_up, mod_shift}, {'[', 'b', 1, PcKey::gray_down, mod_shift},
    {'[', 'c', 1, PcKey::gray_right, mod_shift}, {'[', 'd', 1, PcKey::gray_left, mod_shift},
    // VT220 numbers. 1 and 4 are Home and End in tmux and the Linux console,
    // 7 and 8 in rxvt; 11-14 are rxvt's F1-F4, 13 also kitty 0.27+'s F3.
    {'[', '~', 1, PcKey::gray_home}, {'[', '~', 2, PcKey::gray_insert},
    {'[', '~', 3, PcKey::gray_delete}, {'[', '~', 4, PcKey::gray_end},
    {'[', '~', 5, PcKey::gray_page_up}, {'[', '~', 6, PcKey::gray_page_down},
    {'[', '~', 7, PcKey::gray_home}, {'[', '~', 8, PcKey::gray_end},
    {'[', '~', 11, PcKey::f1}, {'[', '~', 12, PcKey::f2},
    {'[', '~', 13, PcKey::f3}, {'[', '~', 14, PcKey::f4},
    {'[', '~', 15, PcKey::f5}, {'[', '~', 17, PcKey::f6},
    {'[', '~', 18, PcKey::f7}, {'[', '~', 19, PcKey::f8},
    {'[', '~', 20, PcKey::f9}, {'[', '~', 21, PcKey::f10},
    {'[', '~', 23, PcKey::f11}, {'[', '~', 24, PcKey::f12},
    // F13-F20. The Linux console keymap and old xterm send them for
    // Shift+F1-F8; rxvt for Shift+F3-F10 (its Shift+F1 and Shift+F2 are F11
    // and F12, which win).
    {'[', '~', 25, PcKey::f1, mod_shift, standard_only},
    {'[', '~', 26, PcKey::f2, mod_shift, standard_only},
    {'[', '~', 28, PcKey::f3, mod_shift, standard_only},
    {'[', '~', 29, PcKey::f4, mod_shift, standard_only},
    {'[', '~', 31, PcKey::f5, mod_shift, standard_only},
    {'[', '~', 32, PcKey::f6, mod_shift, standard_only},
    {'[', '~', 33, PcKey::f7, mod_shift, standard_only},
    {'[', '~', 34, PcKey::f8, mod_shift, standard_only},
    {'[', '~', 25, PcKey::f3, mod_shift, rxvt_only},
    {'[', '~', 26, PcKey::f4, mod_shift, rxvt_only},
    {'[', '~', 28, PcKey::f5, mod_shift, rxvt_only},
    {'[', '~', 29, PcKey::f6, mod_shift, rxvt_only},
    {'[', '~', 31, PcKey::f7, mod_shift, rxvt_only},
    {'[', '~', 32, PcKey::f8, mod_shift, rxvt_only},
    {'[', '~', 33, PcKey::f9, mod_shift, rxvt_only},
    {'[', '~', 34, PcKey::f10, mod_shift, rxvt_only},
    // SS3: application cursor keys (DECCKM), xterm's F1-F4 (old xterm puts
    // the modifier parameter here: SS3 m P), rxvt's Ctrl arrows, and the
    // application keypad (DECKPAM) of xterm, tmux and the Linux console. The
    // Linux console sends SS3 P-S for NumLock / * -, the bytes of F1-F4,
    // which win.
    {'O', 'A', 1, PcKey::gray_up}, {'O', 'B', 1, PcKey::gray_down},
    {'O', 'C', 1, PcKey::gray_right}, {'O', 'D', 1, PcKey::gray_left},
    {'O', 'H', 1, PcKey::gray_home}, {'O', 'F', 1, PcKey::gray_end},
    {'O', 'E', 1, PcKey::pad_5},
    {'O', 'P', 1, PcKey::f1}, {'O', 'Q', 1, PcKey::f2},
    {'O', 'R', 1, PcKey::f3}, {'O', 'S', 1, PcKey::f4},
    {'O', 'a', 1, PcKey::gray_up, mod_ctrl}, {'O', 'b', 1, PcKey::gray_down, mod_ctrl},
    {'O', 'c', 1, PcKey::gray_right, mod_ctrl}, {'O', 'd', 1, PcKey::gray_left, mod_ctrl},
    {'O', 'j', 1, PcKey::pad_star}, {'O', 'k', 1, PcKey::pad_plus},
    {'O', 'l', 1, PcKey::pad_plus}, {'O', 'm', 1, PcKey::pad_minus},
    {'O', 'n', 1, PcKey::pad_dot}, {'O', 'o', 1, PcKey::pad_slash},
    {'O', 'M', 1, PcKey::pad_enter},
    {'O', 'p', 1, PcKey::pad_0}, {'O', 'q', 1, PcKey::pad_1}, {'O', 'r', 1, PcKey::pad_2},
    {'O', 's', 1, PcKey::pad_3}, {'O', 't', 1, PcKey::pad_4}, {'O', 'u', 1, PcKey::pad_5},
    {'O', 'v', 1, PcKey::pad_6}, {'O', 'w', 1, PcKey::pad_7}, {'O', 'x', 1, PcKey::pad_8},
    {'O', 'y', 1, PcKey::pad_9},
};

// The Linux console's F1-F5, ESC [ [ A-E: no numbers, outside the CSI grammar.
constexpr std::pair<char, PcKey> linux_function_keys[] = {
    {'A', PcKey::f1}, {'B', PcKey::f2}, {'C', PcKey::f3}, {'D', PcKey::f4}, {'E', PcKey::f5},
};
// clang-format on

// The rows grouped by introducer and final byte (0x40-0x7E), in table order
// within a group, built at compile time: a lookup compares numbers only with
// the rows of its own final byte.
constexpr std::size_t final_count = 0x7F - 0x40;
constexpr std::size_t no_group = 2 * final_count;

constexpr std::size_t group_of(char intro, char final_byte) {
  if ((intro != '[' && intro != 'O') || final_byte < 0x40 || final_byte > 0x7E)
    return no_group;
  return (intro == 'O' ? final_count : 0) + static_cast<std::size_t>(final_byte - 0x40);
}

struct RowIndex {
  std::array<std::uint8_t, std::size(key_rows)> rows{};  // key_rows positions by group
  std::array<std::uint8_t, no_group + 1> starts{};       // each group's first place in rows
};

constexpr RowIndex build_row_index() {
  RowIndex index;
  std::array<std::size_t, no_group + 1> counts{};
  for (const KeyRow& row : key_rows)
    ++counts[group_of(row.intro, row.final_byte)];
  std::size_t place = 0;
  for (std::size_t g = 0; g < no_group; ++g) {
    index.starts[g] = static_cast<std::uint8_t>(place);
    place += counts[g];
  }
  index.starts[no_group] = static_cast<std::uint8_t>(place);
  std::array<std::size_t, no_group> filled{};
  for (std::size_t i = 0; i < std::size(key_rows); ++i) {
    const std::size_t g = group_of(key_rows[i].intro, key_rows[i].final_byte);
    index.rows[index.starts[g] + filled[g]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}

constexpr bool rows_fit_index() {
  if (std::size(key_rows) > 0xFF)
    return false;
  for (const KeyRow& row : key_rows) {
    if (group_of(row.intro, row.final_byte) == no_group)
      return false;
  }
  return true;
}
static_assert(rows_fit_index());
constexpr RowIndex row_index = build_row_index();

const KeyRow* find_row(char intro, char final_byte, std::uint32_t number, TermDialect dialect) {
  const std::size_t group = group_of(intro, final_byte);
  if (group == no_group)
    return nullptr;
  const RowDialect wanted = dialect == TermDialect::rxvt ? RowDialect::rxvt : RowDialect::standard;
  for (std::size_t i = row_index.starts[group]; i < row_index.starts[group + 1]; ++i) {
    const KeyRow& row = key_rows[row_index.rows[i]];
    if (row.number == number && (row.dialect == RowDialect::all || row.dialect == wanted))
      return &row;
  }
  return nullptr;
}

// A modifier field is 1 + the bits; an empty field (0) means none.
std::uint32_t modifier_bits(std::uint32_t field) {
  return field == 0 ? 0 : field - 1;
}

unsigned xterm_modifiers(unsigned bits) {
  unsigned mods = mod_none;
  if (bits & 1)
    mods |= mod_shift;
  if (bits & 2)
    mods |= mod_alt;
  if (bits & 4)
    mods |= mod_ctrl;
  return mods;  // meta, super, hyper and the kitty lock bits have no PC key
}

// ---------------------------------------------------------------------------
// Key numbers of the kitty keyboard protocol and the CSI u / modifyOtherKeys
// forms: a Unicode value (unshifted, lower-case) or a functional key number.

struct KittyKey {
  std::uint32_t code;
  PcKey key;
};

// clang-format off
constexpr KittyKey kitty_keys[] = {
    {8, PcKey::backspace}, {9, PcKey::tab}, {13, PcKey::enter}, {27, PcKey::esc},
    {127, PcKey::backspace},
    {57358, PcKey::caps_lock}, {57359, PcKey::scroll_lock}, {57360, PcKey::num_lock},
    {57361, PcKey::print_screen}, {57362, PcKey::pause},
    // Keypad: digits and operators, then the NumLock-off names of the same keys.
    {57399, PcKey::pad_0}, {57400, PcKey::pad_1}, {57401, PcKey::pad_2}, {57402, PcKey::pad_3},
    {57403, PcKey::pad_4}, {57404, PcKey::pad_5}, {57405, PcKey::pad_6}, {57406, PcKey::pad_7},
    {57407, PcKey::pad_8}, {57408, PcKey::pad_9}, {57409, PcKey::pad_dot},
    {57410, PcKey::pad_slash}, {57411, PcKey::pad_star}, {57412, PcKey::pad_minus},
    {57413, PcKey::pad_plus}, {57414, PcKey::pad_enter},
    {57417, PcKey::pad_4}, {57418, PcKey::pad_6}, {57419, PcKey::pad_8}, {57420, PcKey::pad_2},
    {57421, PcKey::pad_9}, {57422, PcKey::pad_3}, {57423, PcKey::pad_7}, {57424, PcKey::pad_1},
    {57425, PcKey::pad_0}, {57426, PcKey::pad_dot}, {57427, PcKey::pad_5},
    {57441, PcKey::left_shift}, {57442, PcKey::left_ctrl}, {57443, PcKey::left_alt},
    {57447, PcKey::right_shift}, {57448, PcKey::right_ctrl}, {57449, PcKey::right_alt},
};
// clang-format on

KeyMods key_for_code(std::uint32_t code) {
  for (const KittyKey& k : kitty_keys) {
    if (k.code == code)
      return {k.key, mod_none};
  }
  if (code >= 0x20 && code < 0x7F)
    return us_key_for(code);
  return {};
}

// ---------------------------------------------------------------------------
// Parameters of a CSI sequence: numbers separated by ';', sub-parameters by
// ':'. A missing number is 0. A view over the sequence's own bytes that knows
// where its first fields start: no copy and no allocation, however many
// parameters a sequence holds.
class Params {
 public:
  // False when the bytes hold anything but digits, ';' and ':'.
  bool parse(std::string_view body) {
    body_ = body;
    count_ = 1;
    starts_[0] = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const char c = body[i];
      if (c == ';') {
        if (count_ < starts_.size())
          starts_[count_] = i + 1;
        ++count_;
      } else if (c != ':' && (c < '0' || c > '9')) {
        return false;
      }
    }
    return true;
  }
  std::size_t size() const { return count_; }
  std::uint32_t get(std::size_t field, std::size_t sub = 0, std::uint32_t fallback = 0) const {
    const std::size_t at = sub_start(field, sub);
    return at == npos ? fallback : number_at(at);
  }
  bool has(std::size_t field, std::size_t sub = 0) const { return sub_start(field, sub) != npos; }
  // Calls f with each sub-parameter of a field, from the sub-th on.
  template <class F>
  void each_sub(std::size_t field, std::size_t sub, F f) const {
    for (std::size_t at = sub_start(field, sub); at != npos; at = next_sub(at))
      f(number_at(at));
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  std::size_t field_start(std::size_t field) const {
    if (field >= count_)
      return npos;
    if (field < starts_.size())
      return starts_[field];
    std::size_t at = starts_.back();
    for (std::size_t f = starts_.size() - 1; f < field; ++f)
      at = body_.find(';', at) + 1;
    return at;
  }
  std::size_t sub_start(std::size_t field, std::size_t sub) const {
    std::size_t at = field_start(field);
    for (; at != npos && sub > 0; --sub)
      at = next_sub(at);
    return at;
  }
  // Where the next sub-parameter of the same field starts; npos at its end.
  std::size_t next_sub(std::size_t at) const {
    for (; at < body_.size(); ++at) {
      if (body_[at] == ';')
        return npos;
      if (body_[at] == ':')
        return at + 1;
    }
    return npos;
  }
  std::uint32_t number_at(std::size_t at) const {
    std::uint32_t value = 0;
    for (; at < body_.size() && body_[at] >= '0' && body_[at] <= '9'; ++at) {
      value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(body_[at] - '0'),
                                      0x0FFFFFFFu);  // saturates: too large matches nothing
    }
    return value;
  }

  std::string_view body_;
  std::size_t count_ = 1;
  std::array<std::size_t, 6> starts_{};  // the fields any sequence we decode reads
};

// A CSI or SS3 sequence in its parts, parsed once.
struct Sequence {
  char intro = 0;   // '[' CSI, 'O' SS3
  char marker = 0;  // private marker '<', '=', '>' or '?', else 0
  Params params;    // a missing number is 0
  char intermediate = 0;
  char final_byte = 0;
};

// False when the sequence is not of the parameter grammar (a private byte
// inside the numbers, two intermediates).
bool parse_sequence(std::string_view seq, Sequence& out) {
  out.intro = seq[1];
  out.final_byte = seq.back();
  std::string_view body = seq.substr(2, seq.size() - 3);
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) {
    out.marker = body[0];
    body.remove_prefix(1);
  }
  if (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
    out.intermediate = body.back();
    body.remove_suffix(1);
  }
  return out.params.parse(body);
}

// ---------------------------------------------------------------------------
// Event builders.

// The event made, or nullptr where none is.
TermEvent* push_key(std::vector<TermEvent>& out, PcKey key, unsigned modifiers, char32_t text = 0) {
  // Ctrl-C and Ctrl-Break are the Ctrl-Break keystroke in every encoding.
  const bool ctrl_break =
      (key == PcKey::c || key == PcKey::pause) && (modifiers & mod_ctrl) && !(modifiers & mod_alt);
  // A modifier key in a form that cannot say whether it went down or up.
  if (!ctrl_break && ((key == PcKey::none && text == 0) || pc_key_info(key).shift_bit != 0))
    return nullptr;
  TermEvent& e = out.emplace_back();  // built in place: one per key
  e.kind = ctrl_break ? TermEvent::ctrl_break : TermEvent::key;
  e.keystroke = KeyEvent{key, modifiers, text, false};
  return &e;
}

// A key the terminal named, with the position and modifiers it reported.
void push_reported_key(std::vector<TermEvent>& out, PcKey key, unsigned modifiers, char32_t text,
                       PcKey report_key, unsigned report_modifiers) {
  if (TermEvent* e = push_key(out, key, modifiers, text)) {
    e->from_key_report = true;
    e->report_key = report_key;
    e->report_modifiers = report_modifiers;
  }
}

void push_shift(std::vector<TermEvent>& out, std::uint8_t mask, std::uint8_t flags,
                std::uint8_t toggle = 0) {
  TermEvent& e = out.emplace_back();
  e.kind = TermEvent::shift_state;
  e.shift_mask = mask;
  e.shift_flags = static_cast<std::uint8_t>(flags & mask);
  e.shift_toggle = toggle;
}

// A Unicode character that can be typed: controls are keys, not text.
bool is_text(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// A character typed as text: its US key when one types it, so that the
// keystroke carries that scan code.
void push_text(std::vector<TermEvent>& out, char32_t c) {
  if (!is_text(c))
    return;
  const KeyMods us = us_key_for(c);
  push_key(out, us.key, us.modifiers, c);
}

// kitty lock bits (caps_lock 64, num_lock 128) of a modifier field, 1-based.
std::uint8_t kitty_locks(std::uint32_t field) {
  const std::uint32_t bits = modifier_bits(field);
  std::uint8_t flags = 0;
  if (bits & 64)
    flags |= shift_caps_lock;
  if (bits & 128)
    flags |= shift_num_lock;
  return flags;
}

constexpr std::uint8_t reported_locks = shift_caps_lock | shift_num_lock;

// The key at the position a kitty report names: its base-layout key, or its
// code where it gives none (the two are the same then), which is the
// character that key types without Shift on the US PC-102 layout: < on the
// 102nd key. None for a character typed there only with Shift.
PcKey reported_position(std::uint32_t code, std::uint32_t base) {
  const std::uint32_t at = base != 0 ? base : code;
  if (at == '<')
    return PcKey::extra_backslash;
  const KeyMods km = key_for_code(at);
  return (km.modifiers & mod_shift) ? PcKey::none : km.key;
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u  (kitty), also
// CSI code ; mods u (xterm formatOtherKeys=1, tmux extended keys).
void decode_csi_u(const Params& p, unsigned extra_mods, std::vector<TermEvent>& out) {
  const std::uint32_t code = p.get(0, 0);
  const std::uint32_t shifted = p.get(0, 1);
  const std::uint32_t base = p.get(0, 2);
  const std::uint32_t mod_field = p.get(1, 0, 1);
  const std::uint32_t event_type = p.get(1, 1, 1);
  const std::uint32_t bits = modifier_bits(mod_field);
  const unsigned mods = xterm_modifiers(bits) | extra_mods;
  const std::uint8_t locks = kitty_locks(mod_field);
  const bool release = event_type == 3;

  KeyMods km = key_for_code(code);
  if (base != 0) {
    const KeyMods b = key_for_code(base);
    if (b.key != PcKey::none)
      km.key = b.key;
  }
  if (const std::uint8_t bit = pc_key_info(km.key).shift_bit) {
    push_shift(out, static_cast<std::uint8_t>(bit | reported_locks),
               static_cast<std::uint8_t>((release ? 0 : bit) | locks));
    return;
  }
  if (const std::uint8_t bit = pc_key_info(km.key).lock_bit) {
    // Versions disagree on whether the report shows the lock before or after
    // the press; that it flips is certain.
    const bool first_press = event_type != 2 && event_type != 3;
    push_shift(out, static_cast<std::uint8_t>(reported_locks & ~bit), locks, first_press ? bit : 0);
    return;
  }
  std::uint8_t held = 0;
  if (mods & mod_ctrl)
    held |= shift_ctrl;
  if (mods & mod_alt)
    held |= shift_alt;
  std::uint8_t mask = reported_locks | shift_ctrl | shift_alt;
  if (!(mods & mod_shift))
    mask |= shift_bits;
  push_shift(out, mask, static_cast<std::uint8_t>(held | locks));
  if (release)
    return;
  // Functional keys the PC lacks (F13 and up, media keys, Super, Menu).
  if (km.key == PcKey::none && code >= 57344 && code <= 63743)
    return;

  char32_t text = 0;
  if (p.get(2) != 0) {
    text = p.get(2);
  } else if ((km.key == PcKey::none || base != 0) && !(mods & (mod_ctrl | mod_alt))) {
    // A key of another layout (no US counterpart, or a base-layout key that
    // differs): it types its character, which kitty sends as the key code
    // alone for non-ASCII text.
    text = (mods & mod_shift) && shifted != 0 ? shifted : code;
  }
  if (!is_text(text))
    text = 0;
  push_reported_key(out, km.key, mods | km.modifiers, text, reported_position(code, base), mods);
  p.each_sub(2, 1, [&out](std::uint32_t c) { push_text(out, c); });
}

// CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _   (win32-input-mode): a key record's
// fields, for the same translator as the Windows console's. Missing numbers
// are 0, but for the repeat count's 1.
void decode_win32(const Params& p, std::vector<TermEvent>& out) {
  const auto field = [&p](std::size_t at, std::uint32_t fallback, std::uint32_t most) {
    return std::min(p.get(at, 0, fallback), most);
  };
  Win32KeyRecord record;
  record.virtual_key_code = static_cast<std::uint16_t>(field(0, 0, 0xFFFF));
  record.virtual_scan_code = static_cast<std::uint16_t>(field(1, 0, 0xFFFF));
  record.unicode_char = static_cast<std::uint16_t>(field(2, 0, 0xFFFF));
  record.key_down = p.get(3) == 1;
  record.control_key_state = p.get(4);
  record.repeat_count = static_cast<std::uint16_t>(field(5, 1, 0xFFFF));
  TermEvent& e = out.emplace_back();
  e.kind = win32_is_ctrl_break(record) ? TermEvent::ctrl_break : TermEvent::win32_record;
  e.record = record;
}

// rxvt's suffixes in place of the final ~: Shift, Ctrl, Ctrl+Shift. Only rxvt
// sends them, so its numbers hold whatever the dialect.
unsigned rxvt_suffix_modifiers(char final_byte) {
  switch (final_byte) {
    case '$':
      return mod_shift;
    case '^':
      return mod_ctrl;
    case '@':
      return mod_ctrl | mod_shift;
    default:
      return mod_none;
  }
}

// A key of the row table: CSI number ; modifiers[:event] final, or SS3
// [modifiers] final, or an rxvt suffix form CSI number $.
void decode_key_row(const Sequence& s, unsigned alt, TermDialect dialect,
                    std::vector<TermEvent>& out) {
  const Params& p = s.params;
  char final_byte = s.final_byte;
  std::uint32_t number = 1;
  std::uint32_t field = 0;
  const unsigned suffix = s.intro == '[' ? rxvt_suffix_modifiers(final_byte) : mod_none;
  if (suffix != mod_none) {
    if (p.size() != 1)
      return;
    final_byte = '~';
    dialect = TermDialect::rxvt;
    number = p.get(0);
  } else if (s.intro == 'O') {
    if (p.size() != 1)
      return;
    field = p.get(0);
  } else {
    if (p.size() > 2)
      return;
    number = p.get(0);
    if (final_byte != '~' && number == 0)
      number = 1;  // CSI A is CSI 1 A
    field = p.get(1);
    if (p.get(1, 1, 1) == 3)
      return;  // kitty key release
  }
  const KeyRow* row = find_row(s.intro, final_byte, number, dialect);
  if (row == nullptr)
    return;
  const std::uint32_t bits = modifier_bits(field);
  if (bits & (64 | 128))
    push_shift(out, reported_locks, kitty_locks(field));
  const unsigned mods = row->modifiers | xterm_modifiers(bits) | suffix | alt;
  push_reported_key(out, row->key, mods, 0, row->key, mods);
}

// A complete CSI or SS3 sequence; alt is set when an ESC came before it.
void dispatch_sequence(std::string_view seq, unsigned alt, TermDialect dialect,
                       std::vector<TermEvent>& out) {
  if (seq.size() == 4 && seq[1] == '[' && seq[2] == '[') {
    for (const auto& [letter, key] : linux_function_keys) {
      if (letter == seq[3])
        push_reported_key(out, key, alt, 0, key, alt);
    }
    return;
  }
  Sequence s;
  if (!parse_sequence(seq, s))
    return;
  const Params& p = s.params;
  if (s.marker == '?' && s.intermediate == 0) {
    if (s.final_byte == 'u' || s.final_byte == 'c') {
      TermEvent e;
      e.kind = s.final_byte == 'u' ? TermEvent::kitty_flags : TermEvent::device_attributes;
      e.value = p.get(0);
      out.push_back(e);
    }
    return;
  }
  if (s.marker != 0 || s.intermediate != 0)
    return;  // replies and reports, not keys
  if (s.intro == '[' && s.final_byte == 'R' && p.size() == 2 && p.get(0) >= 2) {
    TermEvent e;  // on row 1 it would be F3 with modifiers
    e.kind = TermEvent::cursor_report;
    e.value = p.get(1);
    out.push_back(e);
  } else if (s.intro == '[' && s.final_byte == 'u') {
    decode_csi_u(p, alt, out);
  } else if (s.intro == '[' && s.final_byte == '_') {
    decode_win32(p, out);
  } else if (s.intro == '[' && s.final_byte == '~' && p.get(0) == 27 && p.has(2)) {
    // CSI 27 ; mods ; code ~ (xterm modifyOtherKeys)
    const KeyMods km = key_for_code(p.get(2));
    const std::uint32_t field = p.get(1, 0, 1);
    // A character no US key types keeps its modifiers, for the layout to place.
    const char32_t text = km.key == PcKey::none && is_text(p.get(2)) ? p.get(2) : 0;
    push_key(out, km.key, xterm_modifiers(modifier_bits(field)) | km.modifiers | alt, text);
  } else {
    decode_key_row(s, alt, dialect, out);
  }
}

// Where a sequence that starts at `at` ends. 0: not complete yet; npos: not a
// sequence of that kind after all (the introducer stands alone).
constexpr std::size_t incomplete = 0;
constexpr std::size_t not_sequence = std::string::npos;

// Each scan starts at `from` where that is further on: the bytes before it were
// scanned before (the sequence was cut between reads) and end nothing.
std::size_t csi_end(std::string_view s, std::size_t at, std::size_t from) {
  // at points at '['. Linux console F1-F5: ESC [ [ letter.
  std::size_t i = at + 1;
  if (i < s.size() && s[i] == '[')
    return i + 1 < s.size() ? i + 2 : incomplete;
  const bool marked = i < s.size() && s[i] >= 0x3C && s[i] <= 0x3F;
  for (i = std::max(i, from); i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E)
      return i + 1;
    // rxvt's Shift suffix: CSI 2 $ is complete. With no private marker no
    // terminal sends $ as an intermediate to a program that asked nothing.
    if (c == '$' && !marked && i > at + 1)
      return i + 1;
    if (c < 0x20 || c > 0x3F)
      return not_sequence;
  }
  return incomplete;
}

std::size_t ss3_end(std::string_view s, std::size_t at, std::size_t from) {
  for (std::size_t i = std::max(at + 1, from); i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E)
      return i + 1;
    if (!((c >= '0' && c <= '9') || c == ';'))
      return not_sequence;
  }
  return incomplete;
}

// OSC, DCS, APC, PM, SOS: up to BEL or ESC backslash.
std::size_t string_end(std::string_view s, std::size_t at, std::size_t from) {
  // An ESC that was the last byte may start the ESC backslash that ends it.
  for (std::size_t i = std::max(at + 1, from == 0 ? 0 : from - 1); i < s.size(); ++i) {
    if (s[i] == '\x07')
      return i + 1;
    if (s[i] == esc) {
      if (i + 1 >= s.size())
        return incomplete;
      if (s[i + 1] == '\\')
        return i + 2;
    }
  }
  return incomplete;
}

// One byte or character that is not an escape sequence, as a key; alt set when
// ESC came first.
void push_plain(std::uint8_t byte, char32_t c, unsigned alt, std::vector<TermEvent>& out) {
  if (byte < 0x20 || byte == 0x7F) {
    const KeyMods km = control_key(byte);
    push_key(out, km.key, km.modifiers | alt);
    return;
  }
  if (alt) {
    const KeyMods km = us_key_for(c);
    if (km.key != PcKey::none) {
      push_key(out, km.key, km.modifiers | alt);
      return;
    }
    if (is_text(c)) {
      push_key(out, PcKey::none, alt, c);  // for the layout to place
      return;
    }
  }
  push_text(out, c);
}

// Printable ASCII typed: the fast form of push_text for the bytes most input
// is made of. It is always text, and the key that types it is no modifier key.
void push_ascii_text(std::uint8_t byte, std::vector<TermEvent>& out) {
  const KeyMods us = us_key_for(byte);
  TermEvent& e = out.emplace_back();
  e.keystroke = KeyEvent{us.key, us.modifiers, byte, false};
}

// What earlier scans of the same bytes found, so that no byte is scanned twice
// for a sequence's end.
struct ScanState {
  // Leading bytes of the unfinished sequence that starts the bytes (the one
  // that waited for more), known to hold no end of it.
  std::size_t scanned = 0;
  // Where a string sequence was found to have no end in the bytes (npos:
  // none). Every string that starts further on has none either.
  std::size_t open_string_from = std::string_view::npos;
};

// Decodes the escape sequence (or Alt and a key) that starts s at pos, where
// there is an ESC. Returns how many bytes it used; 0 when it must wait for more
// (never once timed_out).
std::size_t decode_escape(std::string_view s, std::size_t pos, ScanState& scan, bool timed_out,
                          TermDialect dialect, std::vector<TermEvent>& out) {
  const std::string_view rest(s.data() + pos, s.size() - pos);
  const std::size_t from = pos == 0 ? scan.scanned : 0;
  if (rest.size() == 1) {
    if (!timed_out)
      return 0;
    push_key(out, PcKey::esc, mod_none);
    return 1;
  }
  // ESC ESC: Alt and Esc, or Alt and the sequence that follows (rxvt).
  unsigned alt = mod_none;
  std::size_t intro = 1;
  if (rest[1] == esc) {
    if (rest.size() == 2 && !timed_out)
      return 0;
    if (rest.size() == 2 || (rest[2] != '[' && rest[2] != 'O')) {
      push_key(out, PcKey::esc, mod_alt);
      return 2;
    }
    alt = mod_alt;
    intro = 2;
  }
  const char kind = rest[intro];
  std::size_t end = not_sequence;
  if (kind == '[') {
    end = csi_end(rest, intro, from);
  } else if (kind == 'O') {
    end = ss3_end(rest, intro, from);
  } else if (!alt && (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X')) {
    if (scan.open_string_from < pos) {
      end = incomplete;
    } else {
      end = string_end(rest, intro, from);
      if (end == incomplete)
        scan.open_string_from = pos;
    }
  }
  if (end == incomplete && rest.size() > max_pending_bytes)
    return rest.size();  // an endless sequence is garbage
  if (end == incomplete && !timed_out)
    return 0;
  // Still unfinished after the wait: a key that looks like an introducer
  // (Alt+[, Alt+O, Alt+]).
  if (end == incomplete)
    end = not_sequence;
  if (end != not_sequence) {
    if (kind == '[' || kind == 'O')
      dispatch_sequence(std::string_view(rest.data() + intro - 1, end - (intro - 1)), alt, dialect,
                        out);
    return end;
  }
  if (alt) {  // ESC ESC [ that did not finish: Alt+Esc, then the rest
    push_key(out, PcKey::esc, mod_alt);
    return 2;
  }
  // Alt as ESC prefix on a single key or character.
  const auto b1 = static_cast<unsigned char>(rest[1]);
  if (b1 < 0x80) {
    push_plain(b1, b1, mod_alt, out);
    return 2;
  }
  char32_t c = 0;
  const std::size_t len = decode_utf8(rest.substr(1), c);
  if (len == utf8_incomplete && !timed_out)
    return 0;
  if (len == utf8_incomplete || len == utf8_invalid) {
    push_key(out, PcKey::esc, mod_none);
    return 1;
  }
  push_plain(0x80, c, mod_alt, out);
  return 1 + len;
}

}  // namespace

void TermDecoder::feed(std::string_view bytes, std::vector<TermEvent>& out) {
  if (bytes.empty())
    return;
  waited_ms_ = 0;
  if (pending_.empty()) {
    // Most reads hold whole keys: they are decoded where they lie, and only an
    // unfinished tail is kept.
    pending_.assign(bytes.substr(decode(bytes, false, out)));
    return;
  }
  pending_.append(bytes);
  pending_.erase(0, decode(pending_, false, out));
}

void TermDecoder::elapsed(unsigned milliseconds, std::vector<TermEvent>& out) {
  if (pending_.empty())
    return;
  waited_ms_ = milliseconds >= esc_wait_ms - waited_ms_ ? esc_wait_ms : waited_ms_ + milliseconds;
  if (waited_ms_ >= esc_wait_ms) {
    pending_.erase(0, decode(pending_, true, out));
    waited_ms_ = 0;
  }
}

// Text and control bytes are decoded here, in the loop, as most of what comes
// is; escape sequences in decode_escape.
std::size_t TermDecoder::decode(std::string_view s, bool timed_out, std::vector<TermEvent>& out) {
  ScanState scan{scanned_};
  scanned_ = 0;
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < s.size()) {
    const auto byte = static_cast<unsigned char>(s[pos]);
    std::size_t used = 1;
    if (byte >= 0x20 && byte < 0x7F) {
      push_ascii_text(byte, out);
    } else if (byte >= 0x80) {
      const std::size_t len = decode_utf8(std::string_view(s.data() + pos, s.size() - pos), c);
      if (len == utf8_incomplete) {
        used = timed_out ? 1 : 0;        // a character cut off for good is dropped
      } else if (len != utf8_invalid) {  // not UTF-8: dropped
        push_text(out, c);
        used = len;
      }
    } else if (byte != 0x1B) {
      push_plain(byte, byte, mod_none, out);
    } else {
      used = decode_escape(s, pos, scan, timed_out, dialect_, out);
    }
    if (used == 0) {
      scanned_ = s.size() - pos;  // waits for more bytes
      break;
    }
    pos += used;
  }
  return pos;
}

void apply_term_event(const TermEvent& event, DosKeyboard& keyboard) {
  switch (event.kind) {
    case TermEvent::key:
      keyboard.key(event.keystroke);
      break;
    case TermEvent::ctrl_break:
      keyboard.ctrl_break();
      break;
    case TermEvent::shift_state:
      keyboard.shift_state(event.shift_mask, event.shift_flags, event.shift_toggle);
      break;
    case TermEvent::win32_record:
      apply_win32_record(event.record, keyboard);
      break;
    case TermEvent::kitty_flags:
    case TermEvent::device_attributes:
    case TermEvent::cursor_report:
      break;
  }
}

TermDialect dialect_for(std::string_view term, unsigned da1_first_parameter) {
  if (term.starts_with("rxvt"))
    return TermDialect::rxvt;
  if (term.starts_with("linux"))
    return TermDialect::standard;
  return da1_first_parameter == 1 ? TermDialect::rxvt : TermDialect::standard;
}
