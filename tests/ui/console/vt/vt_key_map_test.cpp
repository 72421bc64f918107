// Linux console key codes into the DOS keyboard: the 303 keystrokes recorded
// on a virtual console in medium-raw mode against the PC's words, and the
// host's duties the kernel leaves to us in that mode (locks, repeats,
// switching consoles, Ctrl+Pause).
#include "ui/console/vt/vt_key_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/tsv_helpers.h"
#include "tests/ui/console/german_dos_layout.h"
#include "tests/ui/console/stored_words.h"

namespace {

constexpr std::uint8_t release = 0x80;

// The recording: "## label\tsendkey" opens a keystroke, "mr press kc=N" and
// "mr release kc=N" are its key codes. The whole file is one stream: the
// locks carry from one keystroke to the next as they did on the console.
struct Recorded {
  std::string label;
  std::vector<std::uint8_t> bytes;
};

std::vector<Recorded> recorded_keystrokes() {
  std::ifstream in(std::string(QMN_TEST_DATA) + "/vt_mediumraw_keys.txt");
  const std::regex event(R"(^mr (press|release)\s+kc=(\d+))");
  std::vector<Recorded> out;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (line.rfind("## ", 0) == 0) {
      out.push_back({line.substr(3, line.find('\t') - 3), {}});
    } else if (std::regex_search(line, m, event) && !out.empty()) {
      const auto code = static_cast<std::uint8_t>(std::stoi(m[2]));
      out.back().bytes.push_back(m[1] == "press" ? code : code | release);
    }
  }
  if (!out.empty() && out.back().label == "end")
    out.pop_back();  // the Esc presses that ended the recording
  return out;
}

// bios_keys.tsv's enhanced word, by the recording's label: "Ctrl+Pad 7",
// "Pad 7 (NumLock on)", "Alt+Alt-compose 65".
std::map<std::string, std::string> truth_by_label() {
  std::map<std::string, std::string> truth;
  for (const std::vector<std::string>& row : read_tsv("bios_keys.tsv")) {
    const std::string& key = row[0];
    const std::string& mods = row[1];
    const std::string& numlock = row[2];
    std::string label = mods == "none" ? key : mods + "+" + key;
    if (numlock != "any")
      label += " (NumLock " + numlock + ")";
    const std::string& word = row[3];
    truth[label] = word == "none" ? "-" : word.substr(2);
  }
  return truth;
}

TEST(VtKeyMap, RecordedKeyCodesStoreThePcWords) {
  const std::vector<Recorded> keystrokes = recorded_keystrokes();
  ASSERT_EQ(keystrokes.size(), 303u);
  const std::map<std::string, std::string> truth = truth_by_label();
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  VtKeyMap map;
  int exact = 0;
  for (const Recorded& k : keystrokes) {
    std::string want;
    if (auto it = truth.find(k.label); it != truth.end())
      want = it->second;
    else if (auto any = truth.find(k.label.substr(0, k.label.find(" (NumLock")));
             any != truth.end())
      want = any->second;
    ASSERT_FALSE(want.empty()) << "no truth for " << k.label;
    for (std::uint8_t byte : k.bytes)
      map.feed(byte, keyboard);
    const std::string got = stored_words(bios);
    EXPECT_EQ(got, want) << k.label;
    exact += got == want;
  }
  EXPECT_EQ(exact, 303);
  EXPECT_EQ(keyboard.shift_flags() & ~shift_insert, 0);  // every key let go, locks off
}

TEST(VtKeyMap, KeyCodesNameThePcKeys) {
  const struct {
    unsigned code;
    PcKey key;
  } cases[] = {
      {1, PcKey::esc},
      {30, PcKey::a},
      {42, PcKey::left_shift},
      {54, PcKey::right_shift},
      {69, PcKey::num_lock},
      {71, PcKey::pad_7},
      {86, PcKey::extra_backslash},
      {87, PcKey::f11},
      {88, PcKey::f12},
      {96, PcKey::pad_enter},
      {97, PcKey::right_ctrl},
      {98, PcKey::pad_slash},
      {99, PcKey::print_screen},
      {100, PcKey::right_alt},
      {102, PcKey::gray_home},
      {111, PcKey::gray_delete},
      {119, PcKey::pause},
      {125, PcKey::none},
      {0, PcKey::none},
      {84, PcKey::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc_key_for_linux_code(c.code), c.key) << c.code;
}

// Feeds bytes; returns the last action.
VtKeyMap::Action feed(VtKeyMap& map, DosKeyboard& keyboard, std::initializer_list<int> bytes,
                      bool drop_keys = false) {
  VtKeyMap::Action last;
  for (int b : bytes)
    last = map.feed(static_cast<std::uint8_t>(b), keyboard, drop_keys);
  return last;
}

TEST(VtKeyMap, SidesLocksAndLeds) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  VtKeyMap map;
  feed(map, keyboard, {54});  // right Shift
  EXPECT_EQ(keyboard.shift_flags(), shift_right);
  feed(map, keyboard, {42, 54 | release});
  EXPECT_EQ(keyboard.shift_flags(), shift_left);
  feed(map, keyboard, {42 | release, 97, 100});  // right Ctrl, right Alt
  EXPECT_EQ(keyboard.shift_flags(), shift_ctrl | shift_alt);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0x04 | 0x08);
  feed(map, keyboard, {97 | release, 100 | release});
  EXPECT_EQ(keyboard.shift_flags(), 0);
  // A lock key held down repeats: one toggle, and its held bit while down.
  feed(map, keyboard, {58, 58, 58});
  EXPECT_EQ(keyboard.shift_flags(), shift_caps_lock);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0x40);
  feed(map, keyboard, {58 | release, 69, 69 | release, 70, 70 | release});
  EXPECT_EQ(keyboard.extended_shift_flags(), 0);
  EXPECT_EQ(vt_leds_for(keyboard.shift_flags()), 1 | 2 | 4);
  feed(map, keyboard, {58, 58 | release});
  EXPECT_EQ(vt_leds_for(keyboard.shift_flags()), 1 | 2);
  EXPECT_EQ(stored_words(bios), "-");
}

TEST(VtKeyMap, RepeatsAreMorePressesAndLongCodesAreSkipped) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  VtKeyMap map;
  feed(map, keyboard, {30, 30, 30, 30 | release});
  // A code above 127 (here 0x1D0 = 464) comes as 00 or 80, then two bytes
  // with bit 7 set that must not be read as key codes.
  feed(map, keyboard, {0x00, 0x83, 0xD0, 0x80, 0x83, 0xD0, 48, 48 | release});
  EXPECT_EQ(stored_words(bios), "1E61 1E61 1E61 3062");
}

TEST(VtKeyMap, CtrlAltFKeysSwitchConsolesAltFKeysAreKeys) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  VtKeyMap map;
  EXPECT_EQ(feed(map, keyboard, {56, 60}).switch_to_console, 0);  // Alt+F2
  EXPECT_EQ(stored_words(bios), "6900");
  feed(map, keyboard, {60 | release});
  EXPECT_EQ(feed(map, keyboard, {29, 60}).switch_to_console, 2);  // Ctrl+Alt+F2
  EXPECT_EQ(feed(map, keyboard, {88}).switch_to_console, 12);
  EXPECT_EQ(stored_words(bios), "-");
  // Back from the other console: its releases went there.
  map.release_all(keyboard);
  EXPECT_EQ(keyboard.shift_flags(), 0);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0);
  feed(map, keyboard, {30});
  EXPECT_EQ(stored_words(bios), "1E61");
}

TEST(VtKeyMap, CtrlPauseIsCtrlBreakUnlessKeysAreDropped) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  VtKeyMap map;
  feed(map, keyboard, {30});
  EXPECT_TRUE(feed(map, keyboard, {29, 119}).ctrl_break);
  EXPECT_EQ(stored_words(bios), "0000");  // the buffer flushed first
  feed(map, keyboard, {119 | release, 29 | release});
  // Dropped: modifiers still count, presses and Ctrl-Break are only told.
  EXPECT_TRUE(feed(map, keyboard, {29, 119}, true).ctrl_break);
  feed(map, keyboard, {30}, true);
  EXPECT_EQ(keyboard.shift_flags(), shift_ctrl);
  EXPECT_EQ(stored_words(bios), "-");
}

// A German DOS layout: key positions give its words, right Alt is AltGr.
TEST(VtKeyMap, GermanLayoutWordsByPosition) {
  const struct {
    std::initializer_list<int> bytes;
    const char* words;
  } cases[] = {
      {{21, 21 | release}, "2C7A"},                      // the key at US Y is z
      {{44, 44 | release}, "1579"},                      // at US Z: y
      {{39, 39 | release}, "2794"},                      // ö
      {{100, 16, 16 | release, 100 | release}, "1040"},  // AltGr+Q: @
      {{56, 39, 39 | release, 56 | release}, "2700"},    // Alt+ö
      {{86, 86 | release}, "563C"},                      // <
  };
  for (const auto& c : cases) {
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    keyboard.set_layout(&german_dos_layout);
    VtKeyMap map;
    feed(map, keyboard, c.bytes);
    EXPECT_EQ(stored_words(bios), c.words) << c.words;
  }
}

}  // namespace
