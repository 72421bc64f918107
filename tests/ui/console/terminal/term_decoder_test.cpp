// The terminal decoder against the measured key tables: what terminals send
// (terminal_keys.tsv) must come out as the keystroke the PC BIOS stores for
// that key (bios_keys.tsv).
#include "ui/console/terminal/term_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/golden.h"
#include "tests/tsv_helpers.h"
#include "ui/console/cp437.h"
#include "ui/console/key_code.h"

namespace {

std::string hex_word(std::optional<std::uint16_t> word) {
  if (!word)
    return "nothing";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", *word);
  return buffer;
}

std::string show_words(const std::vector<std::uint16_t>& words) {
  if (words.empty())
    return "nothing";
  std::string out;
  for (std::uint16_t w : words) {
    if (!out.empty())
      out += ' ';
    out += hex_word(w);
  }
  return out;
}

// "Ctrl+Alt+Shift" and the like; also splits "Ctrl+Shift+Gray Home".
unsigned parse_modifiers(std::string& text) {
  unsigned mods = mod_none;
  for (bool found = true; found;) {
    found = false;
    for (auto [prefix, bit] : {std::pair{"Ctrl+", mod_ctrl}, std::pair{"Alt+", mod_alt},
                               std::pair{"Shift+", mod_shift}}) {
      if (text.rfind(prefix, 0) == 0 && text.size() > std::string(prefix).size()) {
        mods |= bit;
        text.erase(0, std::string(prefix).size());
        found = true;
      }
    }
  }
  return mods;
}

unsigned modifiers_column(std::string text) {
  if (text == "none")
    return mod_none;
  text += "+x";
  return parse_modifiers(text);
}

// The BIOS gives Alt priority over Ctrl over Shift.
unsigned bios_priority(unsigned mods) {
  if (mods & mod_alt)
    return mod_alt;
  if (mods & mod_ctrl)
    return mod_ctrl;
  return mods & mod_shift;
}

enum class NumLock { off, on };

struct Keystroke {
  PcKey key;
  unsigned modifiers;
  NumLock num_lock;
  auto operator<=>(const Keystroke&) const = default;
};

// What function 10h returns for a keystroke, from bios_keys.tsv.
class BiosTable {
 public:
  BiosTable() {
    for (const auto& row : read_tsv("bios_keys.tsv")) {
      const PcKey key = pc_key_from_name(row[0]);
      if (key == PcKey::none)
        continue;  // Alt-compose examples
      const unsigned mods = modifiers_column(row[1]);
      std::optional<std::uint16_t> word;
      if (row[3] != "none")
        word = static_cast<std::uint16_t>(std::stoul(row[3], nullptr, 16));
      for (NumLock n : {NumLock::off, NumLock::on}) {
        if (row[2] == "any" || (row[2] == "on") == (n == NumLock::on)) {
          words_[{key, mods, n}] = word;
        }
      }
    }
  }
  bool knows(const Keystroke& k) const {
    return words_.count({k.key, bios_priority(k.modifiers), k.num_lock}) != 0;
  }
  std::optional<std::uint16_t> word(const Keystroke& k) const {
    return words_.at({k.key, bios_priority(k.modifiers), k.num_lock});
  }
  // What the PC stores: keys with no table row (NumLock, the modifiers) store nothing.
  std::optional<std::uint16_t> stored(const Keystroke& k) const {
    return knows(k) ? word(k) : std::nullopt;
  }

 private:
  std::map<Keystroke, std::optional<std::uint16_t>> words_;
};

// Everything the BIOS buffer holds after the bytes arrive and the ESC wait
// passes, read with function 10h, the shift byte starting at the given locks.
// byte_by_byte: one read per byte, with less than the ESC wait between reads.
std::vector<std::uint16_t> decode_to_words(const std::string& bytes, std::uint8_t shift,
                                           std::uint8_t* final_shift = nullptr,
                                           TermDialect dialect = TermDialect::standard,
                                           bool byte_by_byte = false) {
  TermDecoder decoder;
  decoder.set_dialect(dialect);
  std::vector<TermEvent> events;
  if (byte_by_byte) {
    for (const char byte : bytes) {
      decoder.feed(std::string_view(&byte, 1), events);
      decoder.elapsed(esc_wait_ms - 1, events);
    }
  } else {
    decoder.feed(bytes, events);
  }
  decoder.elapsed(esc_wait_ms, events);
  BiosKeyboard keyboard;
  keyboard.set_shift_flags(shift);
  DosKeyboard keys(keyboard);
  for (const TermEvent& e : events)
    apply_term_event(e, keys);
  std::vector<std::uint16_t> words;
  while (auto w = keyboard.read(true))
    words.push_back(*w);
  if (final_shift)
    *final_shift = keyboard.shift_flags();
  return words;
}

NumLock row_num_lock(const std::string& notes) {
  static const std::regex state("NumLock (on|off)($|[;:)])");
  std::smatch m;
  if (std::regex_search(notes, m, state) && m[1] == "on")
    return NumLock::on;
  return NumLock::off;
}

// The encodings we speak: all of them, bar the send-keys literal-text rows.
bool spoken(const std::string& encoding) {
  for (const char* prefix : {"xterm-", "kitty-", "linux", "tmux", "rxvt"}) {
    if (encoding.rfind(prefix, 0) == 0)
      return true;
  }
  return false;
}

struct TerminalRow {
  std::string encoding, key_name, modifiers, bytes_text, notes;
  std::string bytes;
  Keystroke keystroke;
  TermDialect dialect = TermDialect::standard;  // as the console finds it from TERM
};

std::string describe(const TerminalRow& r) {
  return r.encoding + " | " + r.key_name + " | " + r.modifiers + " | " + r.bytes_text;
}

// The word typed text should give: the BIOS word of the US key that types it.
std::optional<std::uint16_t> typed_text_word(const std::string& bytes, const BiosTable& bios) {
  const std::string cp437 = utf8_to_cp437(bytes);
  if (cp437.size() != 1)
    return std::nullopt;
  const auto character = static_cast<std::uint8_t>(cp437[0]);
  if (character >= 0x20 && character < 0x7F) {
    if (const std::optional<UsKeyFor> us = us_key_typing(character))
      return bios.word({us->key, us->shifted ? mod_shift : mod_none, NumLock::off});
  }
  return character;  // scan 0: no US key types it
}

// The rows of the encodings we speak that carry bytes; the others counted by
// why they are left out.
std::vector<TerminalRow> spoken_rows(std::map<std::string, int>& skipped) {
  std::vector<TerminalRow> rows;
  for (const auto& f : read_tsv("terminal_keys.tsv")) {
    TerminalRow r{f[0], f[1], f[2], f[3], f[4], {}, {}};
    if (!spoken(r.encoding)) {
      ++skipped["encoding not spoken"];
      continue;
    }
    if (r.bytes_text == "(none)") {
      ++skipped["nothing arrives"];
      continue;
    }
    if (r.notes.find("typed the name as literal text") != std::string::npos) {
      ++skipped["send-keys literal text"];
      continue;
    }
    r.bytes = unescape_bytes(r.bytes_text);
    r.dialect = dialect_for(r.encoding, 0);
    r.keystroke = {pc_key_from_name(r.key_name), modifiers_column(r.modifiers),
                   row_num_lock(r.notes)};
    rows.push_back(r);
  }
  return rows;
}

// Rows of keystrokes the terminal cannot carry: 8-bit Alt sends a character,
// and some send their internal key number.
bool eight_bit_alt(const TerminalRow& r) {
  return r.notes.find("8-bit meta") != std::string::npos;
}
bool leaked_number(const TerminalRow& r) {
  return r.notes.find("leaks its internal key number") != std::string::npos;
}
bool cannot_carry(const TerminalRow& r) {
  return eight_bit_alt(r) || leaked_number(r);
}

// Bytes as the decoder of one dialect reads them.
using DialectBytes = std::pair<TermDialect, std::string>;

// Bytes that several keystrokes with different BIOS words send, in one
// dialect and NumLock state: the decoder cannot tell them apart, and gives
// one of them.
std::map<DialectBytes, std::set<Keystroke>> colliding_bytes(const std::vector<TerminalRow>& rows,
                                                            const BiosTable& bios) {
  std::map<DialectBytes, std::set<Keystroke>> senders;
  for (const TerminalRow& r : rows) {
    if (!cannot_carry(r))
      senders[{r.dialect, r.bytes}].insert(r.keystroke);
  }
  std::map<DialectBytes, std::set<Keystroke>> colliding;
  for (const auto& [bytes, keystrokes] : senders) {
    for (NumLock n : {NumLock::off, NumLock::on}) {
      // A key off the keypad sends the same bytes whatever NumLock says.
      std::set<std::optional<std::uint16_t>> words;
      for (const Keystroke& k : keystrokes) {
        if (k.num_lock == n || k.key < PcKey::pad_7 || k.key > PcKey::pad_enter)
          words.insert(bios.stored({k.key, k.modifiers, n}));
      }
      if (words.size() > 1)
        colliding[bytes] = keystrokes;
    }
  }
  return colliding;
}

// decoder_choices.tsv: for each colliding byte string, the keystroke the
// decoder gives; in both dialects, or in the one the fifth column names.
std::map<DialectBytes, Keystroke> read_choices() {
  std::map<DialectBytes, Keystroke> choices;
  const auto rows = read_tsv("decoder_choices.tsv");
  for (const bool specific : {false, true}) {
    for (const auto& f : rows) {
      if (specific != !f[4].empty())
        continue;
      const PcKey key = pc_key_from_name(f[1]);
      EXPECT_NE(key, PcKey::none) << "decoder_choices.tsv: unknown key " << f[1];
      EXPECT_TRUE(f[4].empty() || f[4] == "rxvt") << "decoder_choices.tsv: dialect " << f[4];
      const Keystroke choice{key, modifiers_column(f[2]), NumLock::off};
      for (TermDialect d : {TermDialect::standard, TermDialect::rxvt}) {
        if (!specific || d == TermDialect::rxvt)
          choices[{d, unescape_bytes(f[0])}] = choice;
      }
    }
  }
  return choices;
}

std::string describe(const Keystroke& k) {
  std::string text;
  for (auto [bit, name] :
       {std::pair{mod_ctrl, "Ctrl+"}, std::pair{mod_alt, "Alt+"}, std::pair{mod_shift, "Shift+"}}) {
    if (k.modifiers & bit)
      text += name;
  }
  return text + std::string(pc_key_name(k.key)) +
         (k.num_lock == NumLock::on ? " (NumLock on)" : "");
}

// The table's notation again, for messages and choice rows.
std::string escape(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      out += "\\e";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string describe_choice(const std::string& bytes, const Keystroke& k) {
  std::string mods;
  for (auto [bit, name] :
       {std::pair{mod_ctrl, "Ctrl"}, std::pair{mod_alt, "Alt"}, std::pair{mod_shift, "Shift"}}) {
    if (k.modifiers & bit)
      mods += (mods.empty() ? "" : "+") + std::string(name);
  }
  return escape(bytes) + "\t" + std::string(pc_key_name(k.key)) + "\t" +
         (mods.empty() ? "none" : mods);
}

TEST(TermDecoderTable, EveryMeasuredRowGivesTheBiosKeystroke) {
  const BiosTable bios;
  std::map<std::string, int> skipped;
  const std::vector<TerminalRow> rows = spoken_rows(skipped);
  for (const TerminalRow& r : rows) {
    ASSERT_NE(r.keystroke.key, PcKey::none) << "unknown key name: " << describe(r);
  }
  const auto colliding = colliding_bytes(rows, bios);
  const auto choices = read_choices();
  // A choice may also pin bytes whose other keystroke never reached the
  // terminal measured (Ctrl+Alt+F11 switches the X server's console).
  std::set<std::string> measured;
  for (const TerminalRow& r : rows)
    measured.insert(r.bytes);
  for (const auto& [where, choice] : choices) {
    EXPECT_TRUE(measured.count(where.second)) << "decoder_choices.tsv: no measured row sends "
                                              << escape(where.second) << "; drop the row";
  }

  std::map<std::string, int> passed;
  std::map<std::string, std::map<std::string, int>> by_encoding;
  std::map<DialectBytes, std::vector<std::pair<NumLock, std::vector<std::uint16_t>>>> unchosen;
  for (const TerminalRow& r : rows) {
    const Keystroke& ks = r.keystroke;
    const std::uint8_t locks = ks.num_lock == NumLock::on ? shift_num_lock : 0;
    std::uint8_t shift_after = 0;
    const std::vector<std::uint16_t> got = decode_to_words(r.bytes, locks, &shift_after, r.dialect);
    auto count = [&](const std::string& what) {
      ++passed[what];
      ++by_encoding[r.encoding][what];
    };
    auto is = [&](std::optional<std::uint16_t> want) {
      return want ? got == std::vector<std::uint16_t>{*want} : got.empty();
    };

    const std::uint8_t modifier_bit = pc_key_info(ks.key).shift_bit | pc_key_info(ks.key).lock_bit;
    if (modifier_bit != 0 && r.encoding.rfind("kitty", 0) == 0) {
      // Modifier and lock keys store nothing; they change the shift byte.
      const bool lock = modifier_bit >= shift_scroll_lock;
      const bool now_set = shift_after & modifier_bit;
      const bool was_set = locks & modifier_bit;
      EXPECT_TRUE(got.empty() && (lock ? now_set != was_set : now_set))
          << describe(r) << ": got " << show_words(got) << ", shift byte "
          << static_cast<int>(shift_after);
      count("modifier or lock key: shift byte");
      continue;
    }
    if ((ks.key == PcKey::c) && bios_priority(ks.modifiers) == mod_ctrl && is(0x0000)) {
      count("Ctrl-C as Ctrl-Break");
      continue;
    }
    // The terminal cannot carry the keystroke. 8-bit Alt sends a character:
    // it is typed text. Leaked internal numbers are swallowed.
    if (eight_bit_alt(r)) {
      EXPECT_TRUE(is(typed_text_word(r.bytes, bios)))
          << describe(r) << ": want typed text " << hex_word(typed_text_word(r.bytes, bios))
          << ", got " << show_words(got);
      count("cannot carry: 8-bit Alt typed as text");
      continue;
    }
    if (leaked_number(r)) {
      EXPECT_TRUE(got.empty()) << describe(r) << ": got " << show_words(got);
      count("cannot carry: garbage swallowed");
      continue;
    }
    const auto collision = colliding.find({r.dialect, r.bytes});
    const auto choice = choices.find({r.dialect, r.bytes});
    if (collision != colliding.end() || choice != choices.end()) {
      if (choice == choices.end()) {
        unchosen[{r.dialect, r.bytes}].push_back({ks.num_lock, got});
        continue;
      }
      const Keystroke chosen{choice->second.key, choice->second.modifiers, ks.num_lock};
      EXPECT_TRUE(is(bios.stored(chosen)))
          << describe(r) << ": the choice for these bytes is " << describe(chosen) << " "
          << hex_word(bios.stored(chosen)) << ", got " << show_words(got);
      count(chosen.key == ks.key && bios.stored(chosen) == bios.stored(ks)
                ? "exact, chosen"
                : "collision: the choice");
      continue;
    }
    if (bios.knows(ks) && is(bios.word(ks))) {
      count("exact");
      continue;
    }
    ADD_FAILURE() << describe(r) << ": want "
                  << (bios.knows(ks) ? hex_word(bios.word(ks)) : "(no BIOS row)") << ", got "
                  << show_words(got) << "  [" << r.notes << "]";
  }
  // A collision without a choice fails once, naming the bytes, the keystrokes
  // that send them and the row that would pin what the decoder gives now.
  for (const auto& [where, results] : unchosen) {
    const std::string& bytes = where.second;
    std::string senders, fits;
    for (const Keystroke& k : colliding.at(where)) {
      senders += "  " + describe(k) + " " + hex_word(bios.stored(k)) + "\n";
      bool all = fits.empty();
      for (const auto& [num_lock, got] : results) {
        const auto word = bios.stored({k.key, k.modifiers, num_lock});
        all = all && (word ? got == std::vector<std::uint16_t>{*word} : got.empty());
      }
      if (all)
        fits = describe_choice(bytes, k) + (where.first == TermDialect::rxvt ? "\t\trxvt" : "");
    }
    ADD_FAILURE() << "keystrokes collide on " << escape(bytes)
                  << " and decoder_choices.tsv names none; they are:\n"
                  << senders << "the decoder gives " << show_words(results[0].second)
                  << (fits.empty() ? ", none of them" : "; to pin that: " + fits);
  }
  std::string summary = "All encodings:\n";
  for (const auto& [what, n] : passed)
    summary += "  " + what + ": " + std::to_string(n) + "\n";
  for (const auto& [what, n] : skipped)
    summary += "  skipped, " + what + ": " + std::to_string(n) + "\n";
  for (const auto& [encoding, counts] : by_encoding) {
    summary += encoding + ":\n";
    for (const auto& [what, n] : counts)
      summary += "  " + what + ": " + std::to_string(n) + "\n";
  }
  expect_golden(summary, "decoder_summary.txt");
}

// A sequence cut anywhere arrives whole: every measured row, one byte per
// read, with less than the ESC wait between reads.
TEST(TermDecoderTable, RowsSplitIntoSingleBytesDecodeTheSame) {
  std::map<std::string, int> skipped;
  for (const TerminalRow& r : spoken_rows(skipped)) {
    const std::uint8_t locks = r.keystroke.num_lock == NumLock::on ? shift_num_lock : 0;
    TermDecoder decoder;
    decoder.set_dialect(r.dialect);
    std::vector<TermEvent> events;
    for (char byte : r.bytes) {
      decoder.feed(std::string_view(&byte, 1), events);
      decoder.elapsed(esc_wait_ms - 1, events);
    }
    decoder.elapsed(esc_wait_ms, events);
    BiosKeyboard keyboard;
    keyboard.set_shift_flags(locks);
    DosKeyboard keys(keyboard);
    for (const TermEvent& e : events)
      apply_term_event(e, keys);
    std::vector<std::uint16_t> split;
    while (auto w = keyboard.read(true))
      split.push_back(*w);
    const std::vector<std::uint16_t> whole = decode_to_words(r.bytes, locks, nullptr, r.dialect);
    EXPECT_EQ(show_words(split), show_words(whole)) << describe(r);
  }
}

TEST(TermDecoder, LoneEscWaitsExactlyTheEscWait) {
  TermDecoder decoder;
  std::vector<TermEvent> events;
  decoder.feed("\x1b", events);
  decoder.elapsed(esc_wait_ms - 1, events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.elapsed(1, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(hex_word(dos_stored_word(events[0].keystroke, 0)), "011B");
  EXPECT_FALSE(decoder.pending());

  // A byte inside the wait makes it Alt and that key, and restarts the clock.
  events.clear();
  decoder.feed("\x1b", events);
  decoder.elapsed(esc_wait_ms - 1, events);
  decoder.feed("x", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(hex_word(dos_stored_word(events[0].keystroke, 0)), "2D00");

  // kitty's Esc needs no wait at all.
  events.clear();
  decoder.feed("\x1b[27u", events);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(events.back().keystroke.key, PcKey::esc);
}

TEST(TermDecoder, KeypadEnterAndCtrlLeftGiveTheirBiosWords) {
  for (auto [bytes, pc_key, word] : {std::tuple{"\x1b[57414u", PcKey::pad_enter, "E00D"},
                                     std::tuple{"\x1b[1;5D", PcKey::gray_left, "73E0"}}) {
    TermDecoder decoder;
    std::vector<TermEvent> events;
    decoder.feed(bytes, events);
    ASSERT_FALSE(events.empty()) << bytes + 1;
    EXPECT_EQ(events.back().kind, TermEvent::key) << bytes + 1;
    EXPECT_EQ(events.back().keystroke.key, pc_key) << bytes + 1;
    EXPECT_EQ(hex_word(dos_stored_word(events.back().keystroke, 0)), word) << bytes + 1;
  }
}

// A key report says the position and the modifiers held, which the
// keystroke, read as the same character sent as bytes, cannot: kitty's 102nd
// key and Shift+comma are both Shift+comma there.
TEST(TermDecoder, KeyReportsNameThePositionAndTheModifiersHeld) {
  struct {
    const char* bytes;
    bool from_report;
    PcKey report_key;
    unsigned report_modifiers;
    PcKey key;  // the keystroke's own
    unsigned modifiers;
  } cases[] = {
      {"\x1b[60u", true, PcKey::extra_backslash, mod_none, PcKey::comma, mod_shift},
      {"\x1b[60:62;2;62u", true, PcKey::extra_backslash, mod_shift, PcKey::comma, mod_shift},
      {"\x1b[44:60;2;60u", true, PcKey::comma, mod_shift, PcKey::comma, mod_shift},
      {"\x1b[92::60u", true, PcKey::extra_backslash, mod_none, PcKey::comma, mod_none},
      // French &, the 1 key, CapsLock on; Ctrl+Alt+A on the US Q key.
      {"\x1b[38::49;65;38u", true, PcKey::digit_1, mod_none, PcKey::digit_1, mod_shift},
      {"\x1b[97::113;7u", true, PcKey::q, mod_ctrl | mod_alt, PcKey::q, mod_ctrl | mod_alt},
      // A shifted US character with no base key, a character no US key types:
      // no position.
      {"\x1b[38u", true, PcKey::none, mod_none, PcKey::digit_7, mod_shift},
      {"\x1b[246u", true, PcKey::none, mod_none, PcKey::none, mod_none},
      {"\x1b[1;5A", true, PcKey::gray_up, mod_ctrl, PcKey::gray_up, mod_ctrl},
      {"\x1b[[A", true, PcKey::f1, mod_none, PcKey::f1, mod_none},
      // Characters: as bytes, and as modifyOtherKeys sends them.
      {"<", false, PcKey::none, mod_none, PcKey::comma, mod_shift},
      {"\x1b[27;5;60~", false, PcKey::none, mod_none, PcKey::comma, mod_ctrl | mod_shift},
  };
  for (const auto& c : cases) {
    TermDecoder decoder;
    std::vector<TermEvent> events;
    decoder.feed(c.bytes, events);
    std::erase_if(events, [](const TermEvent& e) { return e.kind == TermEvent::shift_state; });
    ASSERT_EQ(events.size(), 1u) << c.bytes;
    const TermEvent& e = events[0];
    EXPECT_EQ(e.from_key_report, c.from_report) << c.bytes;
    EXPECT_EQ(e.report_key, c.report_key) << c.bytes;
    EXPECT_EQ(e.report_modifiers, c.report_modifiers) << c.bytes;
    EXPECT_EQ(e.keystroke.key, c.key) << c.bytes;
    EXPECT_EQ(e.keystroke.modifiers, c.modifiers) << c.bytes;
  }
}

// A cursor report is F3's sequence on row 1 only: below it, never a key.
TEST(TermDecoder, RepliesToTheQueriesAreEventsNotKeys) {
  TermDecoder decoder;
  std::vector<TermEvent> events;
  decoder.feed("\x1b[?31u\x1b[?62;22c\x1b[2;3R\x1b[25;80R\x1b[1;2R", events);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, TermEvent::kitty_flags);
  EXPECT_EQ(events[0].value, 31u);
  EXPECT_EQ(events[1].kind, TermEvent::device_attributes);
  EXPECT_EQ(events[1].value, 62u);
  EXPECT_EQ(events[2].kind, TermEvent::cursor_report);
  EXPECT_EQ(events[2].value, 3u);
  EXPECT_EQ(events[3].kind, TermEvent::cursor_report);
  EXPECT_EQ(events[3].value, 80u);
  EXPECT_EQ(events[4].kind, TermEvent::key);
  EXPECT_EQ(events[4].keystroke.key, PcKey::f3);
  EXPECT_EQ(events[4].keystroke.modifiers, mod_shift);
}

struct BytesCase {
  const char* what;
  std::string bytes;
  std::string words;          // function 10h results, or "nothing"
  std::uint8_t shift_in = 0;  // shift byte before
  int shift_out = -1;         // shift byte after, when it matters
};

TEST(TermDecoder, DecodesTheseBytes) {
  const BytesCase cases[] = {
      // Well-formed sequences that mean nothing to us vanish; what follows stays.
      {"mode report", "\x1b[?1;2$ya", "1E61"},
      {"OSC colour reply (BEL)",
       "\x1b]11;rgb:0000/0000/0000\x07"
       "a",
       "1E61"},
      {"DCS reply (ST)", "\x1bP1$r0m\x1b\\a", "1E61"},
      {"APC", "\x1b_Gi=1;OK\x1b\\a", "1E61"},
      {"SGR mouse", "\x1b[<0;10;5Ma", "1E61"},
      {"DA2 reply", "\x1b[>1;4000;0ca", "1E61"},
      {"unknown CSI ~", "\x1b[200~a", "1E61"},
      {"unknown kitty key", "\x1b[57376ua", "1E61"},
      {"unknown SS3", "\x1bOza", "1E61"},
      // UTF-8 text to code page 437; scan 0 where no US key types it.
      {"ASCII with Shift", "aA~", "1E61 1E41 297E"},
      {"Latin-1 letter", "\xc3\xa9", "0082"},
      {"box drawing", "\xe2\x95\x94", "00C9"},
      {"not in CP437", "\xe2\x82\xac\xe6\x97\xa5", "nothing"},
      {"invalid UTF-8 dropped", "\xff\xc3(a", "0A28 1E61"},
      {"surrogate and overlong dropped", "\xed\xa0\x80\xc0\xafz", "2C7A"},
      // Ctrl-C and Ctrl-Break in every form; Alt+Ctrl+C is Alt+C.
      {"Ctrl-C byte", "\x03", "0000"},
      {"kitty Ctrl+C", "\x1b[99;5u", "0000"},
      {"modifyOtherKeys Ctrl+Shift+C", "\x1b[27;6;67~", "0000"},
      {"kitty Ctrl+Pause", "\x1b[57362;5u", "0000"},
      {"win32 Ctrl+Break", "\x1b[3;70;0;1;264;1_", "0000"},
      {"win32 Ctrl+C", "\x1b[67;46;3;1;8;1_", "0000"},
      {"Alt+Ctrl+C", "\x1b\x03", "2E00"},
      // Ctrl-Break flushes what came before it.
      {"break flushes", "ab\x03", "0000"},
      // kitty: lock bits and modifier keys into the shift byte.
      {"Caps Lock bit", "\x1b[97;65u", "1E41", 0, shift_caps_lock},
      {"Num Lock bit, Pad 7", "\x1b[57406;129u", "4737", 0, shift_num_lock},
      {"lock bits on a tilde key", "\x1b[3;129~", "53E0", 0, shift_num_lock},
      {"lock bits and Ctrl on a letter key", "\x1b[1;133D", "73E0", 0, shift_num_lock},
      {"no lock bits clear them", "\x1b[57423u", "4700", shift_num_lock, 0},
      {"Left Shift press", "\x1b[57441;2u", "nothing", 0, shift_left},
      {"Right Ctrl release", "\x1b[57448;1:3u", "nothing", shift_ctrl, 0},
      {"Caps Lock key toggles", "\x1b[57358u", "nothing", 0, shift_caps_lock},
      {"Scroll Lock key toggles", "\x1b[57359u", "nothing", shift_scroll_lock, 0},
      {"key release ignored", "\x1b[97;1:3u", "nothing"},
      // Alt held over keypad digits: the character when Alt is let go.
      {"kitty Alt held over Pad 2 5 5",
       "\x1b[57443;3u\x1b[57401;3u\x1b[57401;3:3u\x1b[57404;3u\x1b[57404;3:3u"
       "\x1b[57404;3u\x1b[57404;3:3u\x1b[57443;1:3u",
       "00FF", 0, 0},
      // kitty with alternate keys and text: the base key is the key, the text
      // the character (a German z sits where US y is); a letter takes the scan
      // code of the US key that carries it, as DOS gives it.
      {"other layout, text", "\x1b[122::121;;122u", "2C7A"},
      {"other layout, Ctrl", "\x1b[122::121;5u", "1519"},
      {"text outside the US layout", "\x1b[233;;233u", "0082"},
      {"key of no US position", "\x1b[246u", "0094"},
      // win32-input-mode: scan codes and ENHANCED_KEY tell gray from keypad.
      {"win32 Gray Up", "\x1b[38;72;0;1;256;1_", "48E0"},
      {"win32 Pad 8, NumLock on", "\x1b[104;72;56;1;32;1_", "4838", 0, shift_num_lock},
      {"win32 Pad 8, NumLock off", "\x1b[38;72;0;1;0;1_", "4800"},
      {"win32 Pad Enter", "\x1b[13;28;13;1;256;1_", "E00D"},
      {"win32 key up ignored", "\x1b[65;30;97;0;0;1_", "nothing"},
      {"win32 repeat count", "\x1b[65;30;97;1;0;3_", "1E61 1E61 1E61"},
      {"win32 AltGr character", "\x1b[81;16;64;1;9;1_", "1040"},
      {"win32 Left Shift down", "\x1b[16;42;0;1;16;1_", "nothing", 0, shift_left},
      {"win32 Left Shift up", "\x1b[16;42;0;0;0;1_", "nothing", shift_left, 0},
      // Unfinished at the wait: what the bytes are as keys.
      {"Alt+[ is not a CSI", "\x1b[", "1A00"},
      {"Alt+] is not an OSC", "\x1b]", "1B00"},
      {"unfinished strings", "\x1b]\x1bPa", "1B00 1900 1E61"},
      {"Alt+Esc", "\x1b\x1b", "0100"},
      {"rxvt Alt+Up", "\x1b\x1b[A", "9800"},
      {"rxvt Shift+Insert", "\x1b[2$", "52E0"},
  };
  for (const BytesCase& c : cases) {
    std::uint8_t shift_after = 0;
    const auto words = decode_to_words(c.bytes, c.shift_in, &shift_after);
    EXPECT_EQ(show_words(words), c.words) << c.what;
    if (c.shift_out >= 0) {
      EXPECT_EQ(shift_after, c.shift_out) << c.what;
    }
    // Cut anywhere between reads, the bytes mean the same.
    EXPECT_EQ(
        show_words(decode_to_words(c.bytes, c.shift_in, nullptr, TermDialect::standard, true)),
        c.words)
        << c.what << ", one byte per read";
  }
}

// rxvt sends Shift+F1-F10 as F11-F20 and puts its modifiers in a suffix; the
// Linux console sends Shift+F1-F8 as F13-F20. The suffixes are rxvt's alone.
TEST(TermDecoder, FunctionKeysByDialect) {
  struct Case {
    const char* bytes;
    const char* rxvt;      // function 10h words with TermDialect::rxvt
    const char* standard;  // and with TermDialect::standard
  } cases[] = {
      {"\x1b[23~", "8500", "8500"},            // F11 (rxvt's Shift+F1 too)
      {"\x1b[24~", "8600", "8600"},            // F12
      {"\x1b[25~", "5600", "5400"},            // Shift+F3; the Linux console's Shift+F1
      {"\x1b[28~", "5800", "5600"},            // Shift+F5; Shift+F3
      {"\x1b[34~", "5D00", "5B00"},            // Shift+F10; Shift+F8
      {"\x1b[23$", "8700", "8700"},            // Shift+F11
      {"\x1b[24$", "8800", "8800"},            // Shift+F12
      {"\x1b[11^", "5E00", "5E00"},            // Ctrl+F1
      {"\x1b[23^", "8900", "8900"},            // Ctrl+F11 (and Ctrl+Shift+F1)
      {"\x1b[25^", "6000", "6000"},            // Ctrl+Shift+F3: the BIOS stores Ctrl+F3
      {"\x1b[24@", "8A00", "8A00"},            // Ctrl+Shift+F12: Ctrl+F12
      {"\x1b[7@", "77E0", "77E0"},             // Ctrl+Shift+Home: Ctrl+Home
      {"\x1b[3$", "53E0", "53E0"},             // Shift+Delete
      {"\x1b[2$a", "52E0 1E61", "52E0 1E61"},  // $ ends the sequence: no wait
      {"\x1b[24;2~", "8800", "8800"},          // xterm's Shift+F12 in both
      {"\x1b[24;2$", "nothing", "nothing"},    // a suffix takes no modifier parameter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show_words(decode_to_words(c.bytes, 0, nullptr, TermDialect::rxvt)), c.rxvt)
        << c.bytes + 1 << " rxvt";
    EXPECT_EQ(show_words(decode_to_words(c.bytes, 0, nullptr, TermDialect::standard)), c.standard)
        << c.bytes + 1 << " standard";
  }
  // $ is a key only outside a report: a mode report keeps its meaning.
  EXPECT_EQ(show_words(decode_to_words("\x1b[?1;2$ya", 0)), "1E61");
}

TEST(TermDecoder, DialectFromWhatIdentifiesTheTerminal) {
  struct Case {
    const char* term;
    unsigned da1;
    TermDialect dialect;
  } cases[] = {
      {"rxvt-unicode-256color", 0, TermDialect::rxvt},
      {"rxvt-unicode", 62, TermDialect::rxvt},  // TERM wins over a multiplexer's reply
      {"linux", 1, TermDialect::standard},
      {"xterm-256color", 1, TermDialect::rxvt},  // rxvt-unicode's DA1 under another TERM
      {"xterm-256color", 62, TermDialect::standard},
      {"", 0, TermDialect::standard},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialect_for(c.term, c.da1), c.dialect) << c.term << " " << c.da1;
}

}  // namespace
