// The terminal decoder against the measured key tables: what terminals send
// (terminal_keys.tsv) must come out as the keystroke the PC BIOS stores for
// that key (bios_keys.tsv).
#include "ui/console/term_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ui/console/cp437.h"
#include "ui/console/key_code.h"

namespace {

std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
  std::ifstream in(std::string(QMN_TEST_DATA) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t'))
      fields.push_back(field);
    while (fields.size() < 7)
      fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// The table's byte notation: \e, \xHH, \\; everything else literal.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
    } else if (text[i + 1] == 'e') {
      out += '\x1b';
      ++i;
    } else if (text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i + 1];
      ++i;
    }
  }
  return out;
}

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
  for (std::uint16_t w : words)
    out += (out.empty() ? "" : " ") + hex_word(w);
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

 private:
  std::map<Keystroke, std::optional<std::uint16_t>> words_;
};

// Everything the BIOS buffer holds after the bytes arrive and the ESC wait
// passes, read with function 10h, the shift byte starting at the given locks.
std::vector<std::uint16_t> decode_to_words(const std::string& bytes, std::uint8_t shift,
                                           std::uint8_t* final_shift = nullptr) {
  TermDecoder decoder;
  std::vector<TermEvent> events;
  decoder.feed(bytes, events);
  decoder.elapsed(esc_wait_ms, events);
  BiosKeyboard keyboard;
  keyboard.set_shift_flags(shift);
  for (const TermEvent& e : events)
    apply_term_event(e, keyboard);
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
  for (const char* prefix : {"xterm-", "kitty-", "linux", "tmux"}) {
    if (encoding.rfind(prefix, 0) == 0)
      return true;
  }
  return false;
}

struct TerminalRow {
  std::string encoding, key_name, modifiers, bytes_text, notes;
  std::string bytes;
  Keystroke keystroke;
  bool num_lock_given;
};

std::string describe(const TerminalRow& r) {
  return r.encoding + " | " + r.key_name + " | " + r.modifiers + " | " + r.bytes_text;
}

// The US key that types a character, by the BIOS table (unshifted or Shift
// rows of the main keys), for the word typed text should give.
std::optional<std::uint16_t> typed_text_word(const std::string& bytes, const BiosTable& bios) {
  const std::string cp437 = utf8_to_cp437(bytes);
  if (cp437.size() != 1)
    return std::nullopt;
  const auto character = static_cast<std::uint8_t>(cp437[0]);
  if (character >= 0x20 && character < 0x7F) {
    for (int k = 1; k < static_cast<int>(PcKey::pad_7); ++k) {
      for (unsigned mods : {mod_none, mod_shift}) {
        const Keystroke ks{static_cast<PcKey>(k), mods, NumLock::off};
        if (!bios.knows(ks))
          continue;
        if (auto w = bios.word(ks); w && low_byte(*w) == character)
          return w;
      }
    }
  }
  return character;  // scan 0: no US key types it
}

TEST(TermDecoderTable, EveryMeasuredRowGivesTheBiosKeystroke) {
  const BiosTable bios;
  std::vector<TerminalRow> rows;
  std::map<std::string, int> skipped;
  for (const auto& f : read_tsv("terminal_keys.tsv")) {
    TerminalRow r{f[0], f[1], f[2], f[3], f[4], {}, {}, false};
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
    r.bytes = unescape(r.bytes_text);
    r.keystroke = {pc_key_from_name(r.key_name), modifiers_column(r.modifiers),
                   row_num_lock(r.notes)};
    ASSERT_NE(r.keystroke.key, PcKey::none) << "unknown key name: " << describe(r);
    rows.push_back(r);
  }

  // Keystrokes that send the same bytes, in any encoding we speak: the
  // decoder cannot tell them apart and picks one.
  std::map<std::string, std::set<Keystroke>> senders;
  for (const TerminalRow& r : rows)
    senders[r.bytes].insert(r.keystroke);

  std::map<std::string, int> passed;
  for (const TerminalRow& r : rows) {
    const Keystroke& ks = r.keystroke;
    const std::uint8_t locks = ks.num_lock == NumLock::on ? shift_num_lock : 0;
    std::uint8_t shift_after = 0;
    const std::vector<std::uint16_t> got = decode_to_words(r.bytes, locks, &shift_after);
    auto is = [&](std::optional<std::uint16_t> want) {
      return want ? got == std::vector<std::uint16_t>{*want} : got.empty();
    };

    const std::uint8_t modifier_bit = [&]() -> std::uint8_t {
      switch (ks.key) {
        case PcKey::left_shift:
          return shift_left;
        case PcKey::right_shift:
          return shift_right;
        case PcKey::left_ctrl:
        case PcKey::right_ctrl:
          return shift_ctrl;
        case PcKey::left_alt:
        case PcKey::right_alt:
          return shift_alt;
        case PcKey::caps_lock:
          return shift_caps_lock;
        case PcKey::num_lock:
          return shift_num_lock;
        case PcKey::scroll_lock:
          return shift_scroll_lock;
        default:
          return 0;
      }
    }();
    if (modifier_bit != 0 && r.encoding.rfind("kitty", 0) == 0) {
      // Modifier and lock keys store nothing; they change the shift byte.
      const bool lock = modifier_bit >= shift_scroll_lock;
      const bool now_set = shift_after & modifier_bit;
      const bool was_set = locks & modifier_bit;
      EXPECT_TRUE(got.empty() && (lock ? now_set != was_set : now_set))
          << describe(r) << ": got " << show_words(got) << ", shift byte "
          << static_cast<int>(shift_after);
      ++passed["modifier or lock key: shift byte"];
      continue;
    }
    if (bios.knows(ks) && is(bios.word(ks))) {
      ++passed["exact"];
      continue;
    }
    if ((ks.key == PcKey::c) && bios_priority(ks.modifiers) == mod_ctrl && is(0x0000)) {
      ++passed["Ctrl-C as Ctrl-Break"];
      continue;
    }
    bool chosen = false;
    for (const Keystroke& other : senders[r.bytes]) {
      if (other != ks && bios.knows(other) && is(bios.word(other)))
        chosen = true;
    }
    if (chosen) {
      ++passed["collision: another keystroke's bytes"];
      continue;
    }
    // The terminal cannot carry the keystroke. 8-bit Alt sends a character:
    // it is typed text. Leaked internal numbers are swallowed.
    if (r.notes.find("8-bit meta") != std::string::npos) {
      EXPECT_TRUE(is(typed_text_word(r.bytes, bios)))
          << describe(r) << ": want typed text " << hex_word(typed_text_word(r.bytes, bios))
          << ", got " << show_words(got);
      ++passed["cannot carry: 8-bit Alt typed as text"];
      continue;
    }
    if (r.notes.find("leaks its internal key number") != std::string::npos) {
      EXPECT_TRUE(got.empty()) << describe(r) << ": got " << show_words(got);
      ++passed["cannot carry: garbage swallowed"];
      continue;
    }
    ADD_FAILURE() << describe(r) << ": want "
                  << (bios.knows(ks) ? hex_word(bios.word(ks)) : "(no BIOS row)") << ", got "
                  << show_words(got) << "  [" << r.notes << "]";
  }
  std::string summary;
  for (const auto& [what, n] : passed)
    summary += "  " + what + ": " + std::to_string(n) + "\n";
  for (const auto& [what, n] : skipped)
    summary += "  skipped, " + what + ": " + std::to_string(n) + "\n";
  std::printf("%s", summary.c_str());
}

}  // namespace
