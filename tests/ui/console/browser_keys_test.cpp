// A browser's keyboard events through the translator into the DOS keyboard:
// the US table as a US browser delivers its keystrokes, the German and French
// DOS tables by physical key and level, the layout map, the lock states and
// the keys the browser keeps.
#include "ui/console/browser_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/tsv_helpers.h"
#include "tests/ui/console/stored_words.h"
#include "ui/console/utf8.h"

namespace {

// The UI Events code of each PC key, spelled here apart from the translator.
std::string code_of(PcKey key) {
  const std::string name(pc_key_name(key));
  if (key >= PcKey::a && key <= PcKey::z)
    return "Key" + name;
  if (key >= PcKey::digit_1 && key <= PcKey::digit_0)
    return "Digit" + name;
  if (key >= PcKey::f1 && key <= PcKey::f12)
    return name;
  if (key >= PcKey::pad_7 && key <= PcKey::pad_0)
    return "Numpad" + name.substr(4);
  static const std::map<PcKey, std::string> others = {
      {PcKey::grave, "Backquote"},
      {PcKey::minus, "Minus"},
      {PcKey::equals, "Equal"},
      {PcKey::left_bracket, "BracketLeft"},
      {PcKey::right_bracket, "BracketRight"},
      {PcKey::backslash, "Backslash"},
      {PcKey::semicolon, "Semicolon"},
      {PcKey::apostrophe, "Quote"},
      {PcKey::comma, "Comma"},
      {PcKey::period, "Period"},
      {PcKey::slash, "Slash"},
      {PcKey::extra_backslash, "IntlBackslash"},
      {PcKey::space, "Space"},
      {PcKey::tab, "Tab"},
      {PcKey::enter, "Enter"},
      {PcKey::backspace, "Backspace"},
      {PcKey::esc, "Escape"},
      {PcKey::gray_insert, "Insert"},
      {PcKey::gray_delete, "Delete"},
      {PcKey::gray_home, "Home"},
      {PcKey::gray_end, "End"},
      {PcKey::gray_page_up, "PageUp"},
      {PcKey::gray_page_down, "PageDown"},
      {PcKey::gray_up, "ArrowUp"},
      {PcKey::gray_down, "ArrowDown"},
      {PcKey::gray_left, "ArrowLeft"},
      {PcKey::gray_right, "ArrowRight"},
      {PcKey::pad_dot, "NumpadDecimal"},
      {PcKey::pad_star, "NumpadMultiply"},
      {PcKey::pad_minus, "NumpadSubtract"},
      {PcKey::pad_plus, "NumpadAdd"},
      {PcKey::pad_slash, "NumpadDivide"},
      {PcKey::pad_enter, "NumpadEnter"},
      {PcKey::print_screen, "PrintScreen"},
      {PcKey::pause, "Pause"},
      {PcKey::caps_lock, "CapsLock"},
      {PcKey::num_lock, "NumLock"},
      {PcKey::scroll_lock, "ScrollLock"},
      {PcKey::left_shift, "ShiftLeft"},
      {PcKey::right_shift, "ShiftRight"},
      {PcKey::left_ctrl, "ControlLeft"},
      {PcKey::right_ctrl, "ControlRight"},
      {PcKey::left_alt, "AltLeft"},
      {PcKey::right_alt, "AltRight"},
  };
  const auto found = others.find(key);
  return found == others.end() ? "" : found->second;
}

// KeyboardEvent.key on a US layout. The keypad types its digit where NumLock
// and Shift differ, as X has it; Ctrl and Alt leave the character as it is.
std::string us_key_value(PcKey key, unsigned modifiers, bool num_lock) {
  const PcKeyInfo& info = pc_key_info(key);
  const bool shift = (modifiers & mod_shift) != 0;
  if (key >= PcKey::pad_7 && key <= PcKey::pad_dot) {
    static const char* const cursor[] = {"Home",     "ArrowUp",    "PageUp", "ArrowLeft",
                                         "Clear",    "ArrowRight", "End",    "ArrowDown",
                                         "PageDown", "Insert",     "Delete"};
    if (num_lock != shift)
      return std::string(1, info.plain);
    return cursor[static_cast<int>(key) - static_cast<int>(PcKey::pad_7)];
  }
  static const std::map<PcKey, std::string> named = {
      {PcKey::tab, "Tab"},         {PcKey::enter, "Enter"},
      {PcKey::pad_enter, "Enter"}, {PcKey::backspace, "Backspace"},
      {PcKey::esc, "Escape"},      {PcKey::print_screen, "PrintScreen"},
      {PcKey::pause, "Pause"}};
  if (const auto found = named.find(key); found != named.end())
    return found->second;
  if ((key >= PcKey::gray_insert && key <= PcKey::gray_right) ||
      (key >= PcKey::f1 && key <= PcKey::f12))
    return code_of(key);  // their key values are their codes
  return std::string(1, shift && info.shifted ? info.shifted : info.plain);
}

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// One page: the DOS keyboard fed by the translator, and the lock state the
// browser reports with each event.
struct Page {
  BiosKeyboard bios;
  DosKeyboard dos{bios};
  BrowserKeyboard keys{dos};
  unsigned locks = 0;

  void down(const std::string& code, const std::string& key, unsigned modifiers = 0,
            bool repeat = false) {
    keys.event({code, key, modifiers, locks, false, repeat});
  }
  void up(const std::string& code, const std::string& key, unsigned modifiers = 0) {
    keys.event({code, key, modifiers, locks, true, false});
  }
  void tap(const std::string& code, const std::string& key, unsigned modifiers = 0) {
    down(code, key, modifiers);
    up(code, key, modifiers);
  }
  // The modifier keys down, one after another, as the browser reports them;
  // AltGr as a Windows browser gives it (its Ctrl first) or as Linux does.
  void hold(unsigned modifiers, bool windows_altgr = false) {
    unsigned held = 0;
    const auto add = [&](unsigned bits, const char* code, const char* key) {
      held |= bits;
      down(code, key, held);
    };
    if (modifiers & browser_shift)
      add(browser_shift, "ShiftLeft", "Shift");
    if (modifiers & browser_altgraph) {
      if (windows_altgr) {
        add(browser_ctrl, "ControlLeft", "Control");
        add(browser_alt | browser_altgraph, "AltRight", "AltGraph");
      } else {
        add(browser_altgraph, "AltRight", "AltGraph");
      }
      return;
    }
    if (modifiers & browser_ctrl)
      add(browser_ctrl, "ControlLeft", "Control");
    if (modifiers & browser_alt)
      add(browser_alt, "AltLeft", "Alt");
  }
  std::string words() { return stored_words(bios); }
};

unsigned browser_bits(unsigned dos_modifiers) {
  unsigned bits = 0;
  if (dos_modifiers & mod_shift)
    bits |= browser_shift;
  if (dos_modifiers & mod_ctrl)
    bits |= browser_ctrl;
  if (dos_modifiers & mod_alt)
    bits |= browser_alt;
  return bits;
}

unsigned table_modifiers(const std::string& name) {
  return name == "Shift"  ? mod_shift
         : name == "Ctrl" ? mod_ctrl
         : name == "Alt"  ? mod_alt
                          : mod_none;
}

// "0x1E61" as stored_words writes it, "none" and "discarded" as "-".
std::string table_words(const std::string& field) {
  return field.starts_with("0x") ? field.substr(2) : "-";
}

TEST(BrowserKeys, EveryKeyHasItsCode) {
  for (unsigned k = 1; k < static_cast<unsigned>(PcKey::count); ++k) {
    const auto key = static_cast<PcKey>(k);
    EXPECT_EQ(pc_key_for_code(code_of(key)), key) << pc_key_name(key) << " " << code_of(key);
  }
  for (const char* code :
       {"", "MetaLeft", "OSLeft", "ContextMenu", "Fn", "F13", "F0", "F1x", "KeyAA", "Keya", "Key",
        "Digit10", "Numpad", "NumpadEqual", "IntlRo", "IntlYen", "AudioVolumeUp", "keyA"}) {
    EXPECT_EQ(pc_key_for_code(code), PcKey::none) << code;
  }
}

// Every row of the BIOS table a browser can deliver, its modifier keys down
// first: with NumLock reported (a real browser) and not (synthesised events).
TEST(BrowserKeys, UsTableStoresTheBiosWords) {
  int keystrokes = 0, exact = 0;
  for (const auto& f : read_tsv("bios_keys.tsv")) {
    const std::string& name = f[0];
    const unsigned modifiers = table_modifiers(f[1]);
    const std::string want = table_words(f[3]);
    for (const bool num_lock : {false, true}) {
      if ((f[2] == "on" && !num_lock) || (f[2] == "off" && num_lock))
        continue;
      for (const bool reported : {false, true}) {
        SCOPED_TRACE(name + " " + f[1] + (num_lock ? " NumLock on" : " NumLock off") +
                     (reported ? ", reported" : ""));
        Page page;
        page.locks = num_lock && reported ? browser_num_lock : 0u;
        if (name.starts_with("Alt-compose ")) {
          page.hold(browser_alt);
          for (const char digit : name.substr(12))
            page.tap(std::string("Numpad") + digit, std::string(1, digit), browser_alt);
          page.up("AltLeft", "Alt");
        } else {
          const PcKey key = pc_key_from_name(name);
          ASSERT_NE(key, PcKey::none);
          page.hold(browser_bits(modifiers));
          page.down(code_of(key), us_key_value(key, modifiers, num_lock), browser_bits(modifiers));
        }
        const std::string got = page.words();
        EXPECT_EQ(got, want);
        ++keystrokes;
        exact += got == want;
      }
    }
  }
  std::printf("US table through the browser: %d of %d keystrokes stored exactly\n", exact,
              keystrokes);
  EXPECT_GT(keystrokes, 800);
}

// What a host with the same layout types at a level: the table's character,
// "Dead" for its dead keys.
std::string host_key_value(const DosLayout& layout, const DosKeyRow& row, DosLevel level) {
  if (find_dos_dead_key(layout, row.key, level) != nullptr)
    return "Dead";
  const auto character = static_cast<std::uint8_t>(row.word[static_cast<std::size_t>(level)]);
  return character >= 0x20 ? utf8(dos_code_page_char(character, layout.code_page)) : "Unidentified";
}

// Every compiled DOS layout (German and French among them), each key at each
// level: the level's modifier keys down first, CapsLock pressed for its
// levels, the key typing what the same host layout would.
TEST(BrowserKeys, DosLayoutTablesGiveTheirWordsByKeyAndLevel) {
  struct LevelKeys {
    DosLevel level;
    unsigned modifiers;
    bool caps;
  };
  const LevelKeys levels[] = {
      {DosLevel::plain, 0, false},
      {DosLevel::shift, browser_shift, false},
      {DosLevel::altgr, browser_altgraph, false},
      {DosLevel::shift_altgr, browser_shift | browser_altgraph, false},
      {DosLevel::ctrl, browser_ctrl, false},
      {DosLevel::alt, browser_alt, false},
      {DosLevel::caps, 0, true},
      {DosLevel::shift_caps, browser_shift, true},
  };
  for (const DosLayout& each : dos_layouts()) {
    const DosLayout* layout = &each;
    const std::string name(each.name);
    int checked = 0, exact = 0;
    for (const DosKeyRow& row : layout->keys) {
      for (const LevelKeys& at : levels) {
        for (const bool windows_altgr : {false, true}) {
          if (windows_altgr && !(at.modifiers & browser_altgraph))
            continue;
          Page page;
          page.dos.set_layout(layout);
          if (at.caps)
            page.tap("CapsLock", "CapsLock");
          page.hold(at.modifiers, windows_altgr);
          const unsigned reported =
              windows_altgr ? at.modifiers | browser_ctrl | browser_alt : at.modifiers;
          page.down(code_of(row.key), host_key_value(*layout, row, at.level), reported);
          const std::uint16_t word = row.word[static_cast<std::size_t>(at.level)];
          char want[8] = "-";
          if (word != 0)
            std::snprintf(want, sizeof want, "%04X", word);
          const std::string got = page.words();
          EXPECT_EQ(got, want) << name << " " << pc_key_name(row.key) << " level "
                               << static_cast<int>(at.level)
                               << (windows_altgr ? " (Windows AltGr)" : "");
          ++checked;
          exact += got == want;
        }
      }
    }
    std::printf("DOS layout %s through the browser: %d of %d keystrokes stored exactly\n",
                name.c_str(), exact, checked);
    EXPECT_GT(checked, 400) << name;
  }
}

// Keystrokes typed on a host layout (German mostly), under its DOS layout
// and under none (the US keyboard), where the typed character goes to DOS's
// rules.
TEST(BrowserKeys, HostLayoutKeystrokes) {
  struct Stroke {
    const char* code;
    const char* key;
    unsigned modifiers;
    bool repeat = false;
  };
  struct Case {
    const char* what;
    const char* layout;  // nullptr: no DOS layout
    std::vector<Stroke> strokes;
    const char* stored;
  };
  const Case cases[] = {
      {"KeyY typing z", "gr", {{"KeyY", "z", 0}}, "2C7A"},
      {"KeyY typing z, no DOS layout", nullptr, {{"KeyY", "z", 0}}, "2C7A"},
      {"the dead circumflex, then a", "gr", {{"Backquote", "Dead", 0}, {"KeyA", "â", 0}}, "1E83"},
      {"the host composes, no DOS layout",
       nullptr,
       {{"Backquote", "Dead", 0}, {"KeyA", "â", 0}},
       "1E83"},
      {"o umlaut, no DOS layout", nullptr, {{"Semicolon", "ö", 0}}, "2794"},
      {"Ctrl+Z on KeyY, no DOS layout", nullptr, {{"KeyY", "z", browser_ctrl}}, "2C1A"},
      {"AltGr+Q, Windows",
       "gr",
       {{"KeyQ", "@", browser_ctrl | browser_alt | browser_altgraph}},
       "1040"},
      {"AltGr+Q, Windows, no DOS layout",
       nullptr,
       {{"KeyQ", "@", browser_ctrl | browser_alt | browser_altgraph}},
       "1040"},
      {"the keypad's decimal comma", nullptr, {{"NumpadDecimal", ",", 0}}, "532C"},
      {"a key the PC lacks types its character", nullptr, {{"IntlRo", "/", 0}}, "352F"},
      {"Meta+A: no PC key holds Meta", nullptr, {{"KeyA", "a", browser_meta}}, "-"},
      {"a key repeated", "gr", {{"KeyA", "a", 0}, {"KeyA", "a", 0, true}}, "1E61 1E61"},
  };
  for (const Case& c : cases) {
    Page page;
    page.dos.set_layout(c.layout ? find_dos_layout(c.layout) : nullptr);
    for (const Stroke& s : c.strokes)
      page.down(s.code, s.key, s.modifiers, s.repeat);
    EXPECT_EQ(page.words(), c.stored) << c.what;
  }
}

std::string layout_map(const std::string& layout) {
  std::string lines;
  for (const auto& f : read_tsv("layout_maps.tsv")) {
    if (f[0] == layout)
      lines += f[1] + "=" + f[2] + "\n";
  }
  return lines;
}

std::string picked(std::string_view lines) {
  const DosLayout* layout = dos_layout_for_layout_map(lines);
  return layout ? std::string(layout->name) : "none";
}

TEST(BrowserKeys, LayoutMapPicksTheDosLayout) {
  // Neighbours apart: German and Swiss German, French and Belgian, the US
  // and the UK differ on a few keys each.
  const std::pair<const char*, const char*> maps[] = {{"de", "gr"}, {"ch", "sg"}, {"fr", "fr"},
                                                      {"be", "be"}, {"gb", "uk"}, {"us", "none"}};
  for (const auto& [map, dos] : maps)
    EXPECT_EQ(picked(layout_map(map)), dos) << map;
  EXPECT_EQ(picked(""), "none");
  // Windows line ends, and the map with a megabyte of junk after it.
  std::string crlf = layout_map("fr");
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.insert(at, "\r");
  EXPECT_EQ(picked(crlf), "fr");
  std::string huge = layout_map("de");
  while (huge.size() < (1u << 20))
    huge += "KeyY=y\nKeyQ=a\n=\xff\n";
  EXPECT_EQ(picked(huge), "gr");
  for (const char* garbage : {"\n\n\n", "=", "KeyY", "KeyY=", "=z", "KeyY=zz", "KeyY=\xc3",
                              "Nonsense=z\nKeyY==", "\xff\xfe\xfd=\xc3\xa4", "KeyY z\nKeyZ y"}) {
    EXPECT_EQ(picked(garbage), "none") << garbage;
  }
}

// CapsLock on, a dead key of the DOS table and the key after it: the table's
// CapsLock levels decide both (Belgian CapsLock turns the ^ key into ¨; code
// page 437 has no Â, so German ^ then A stores both).
TEST(BrowserKeys, DeadKeysWithCapsLockAreTheTables) {
  struct {
    const char* what;
    const char* layout;
    const char* dead;
    const char* next;
    const char* next_key;
    unsigned modifiers;
    const char* stored;
  } cases[] = {
      {"Belgian ¨ then O", "be", "BracketLeft", "KeyO", "O", 0, "1899"},
      {"Belgian ¨ then Shift+Space", "be", "BracketLeft", "Space", " ", browser_shift, "3922 3920"},
      {"German ^ then A", "gr", "Backquote", "KeyA", "A", 0, "1E5E 1E41"},
      {"German ^ then Shift+A: â", "gr", "Backquote", "KeyA", "a", browser_shift, "1E83"},
  };
  for (const auto& c : cases) {
    Page page;
    page.dos.set_layout(find_dos_layout(c.layout));
    page.locks = browser_caps_lock;
    page.tap("CapsLock", "CapsLock");
    page.tap(c.dead, "Dead");
    EXPECT_EQ(page.words(), "-") << c.what;
    page.hold(c.modifiers);
    page.tap(c.next, c.next_key, c.modifiers);
    EXPECT_EQ(page.words(), c.stored) << c.what;
  }
}

// The caps level of the German table as the lock state leaves it: A types
// 1E41 with CapsLock on, 1E61 with it off.
std::string caps_a(Page& page) {
  page.tap("KeyA", "a");
  const std::string word = page.words();
  return word == "1E41" ? "on" : word == "1E61" ? "off" : word;
}

TEST(BrowserKeys, LockKeysToggleAndTheBrowsersChangesWin) {
  // However a platform reports the lock around its own key, one press turns
  // CapsLock on and the next turns it off.
  struct Platform {
    const char* what;
    unsigned first_down, first_up, second_down, second_up;
  };
  constexpr unsigned caps = browser_caps_lock;
  const Platform platforms[] = {
      {"synthesised: no lock state", 0, 0, 0, 0},
      {"reported before the toggle", 0, caps, caps, 0},
      {"reported after the toggle", caps, caps, 0, 0},
  };
  for (const Platform& p : platforms) {
    Page page;
    page.dos.set_layout(find_dos_layout("gr"));
    page.locks = p.first_down;
    page.down("CapsLock", "CapsLock");
    page.down("CapsLock", "CapsLock", 0, true);  // held: the typematic repeat toggles nothing
    page.locks = p.first_up;
    page.up("CapsLock", "CapsLock");
    EXPECT_EQ(caps_a(page), "on") << p.what;
    page.locks = p.second_down;
    page.down("CapsLock", "CapsLock");
    page.locks = p.second_up;
    page.up("CapsLock", "CapsLock");
    EXPECT_EQ(caps_a(page), "off") << p.what;
  }

  // The browser's state where it changes (the lock toggled in another
  // window), the DOS keyboard's own where it stays.
  Page page;
  page.dos.set_layout(find_dos_layout("gr"));
  page.tap("CapsLock", "CapsLock");  // no report: DOS's own toggle
  EXPECT_EQ(caps_a(page), "on");
  page.locks = caps;  // the browser says on: DOS was on already
  EXPECT_EQ(caps_a(page), "on");
  page.locks = 0;  // turned off elsewhere
  EXPECT_EQ(caps_a(page), "off");
  page.tap("CapsLock", "CapsLock");  // unchanged report: the toggle stands
  EXPECT_EQ(caps_a(page), "on");
  // Out of step with the browser (on here, off there), a press on either
  // kind of platform ends in the browser's state.
  for (const bool after : {false, true}) {
    page.locks = after ? caps : 0;  // the keydown's report
    page.down("CapsLock", "CapsLock");
    page.locks = caps;
    page.up("CapsLock", "CapsLock");
    EXPECT_EQ(caps_a(page), "on") << (after ? "reported after" : "reported before");
    page.locks = 0;
    EXPECT_EQ(caps_a(page), "off");
    page.tap("CapsLock", "CapsLock");  // DOS's own toggle: on again, the browser off
  }
  // The first event's report counts: the page opened with NumLock on.
  Page opened;
  opened.locks = browser_num_lock | browser_scroll_lock;
  opened.tap("Numpad7", "7");
  EXPECT_EQ(opened.dos.shift_flags(), shift_num_lock | shift_scroll_lock);
  EXPECT_EQ(opened.words(), "4737");
}

TEST(BrowserKeys, ModifierKeysHoldTheirShiftBitsUntilReleaseOrBlur) {
  Page page;
  page.hold(browser_shift);
  page.down("ControlRight", "Control", browser_shift | browser_ctrl);
  EXPECT_EQ(page.bios.extended_shift_flags(), 0x0400 | shift_left | shift_ctrl);
  page.up("ControlRight", "Control", browser_shift);
  EXPECT_EQ(page.dos.shift_flags(), shift_left);
  page.keys.blur();  // the keyups go to another window
  EXPECT_EQ(page.bios.extended_shift_flags(), 0);
  page.down("KeyA", "a");
  EXPECT_EQ(page.words(), "1E61");

  // A modifier held when the page got the focus shows on its first event; a
  // keyup lost elsewhere is over when the browser reports the key up.
  page.down("KeyA", "A", browser_shift);
  EXPECT_EQ(page.dos.shift_flags(), shift_left);
  page.hold(browser_alt);
  page.down("KeyB", "b");
  EXPECT_EQ(page.dos.shift_flags(), 0);
  EXPECT_EQ(page.words(), "1E41 3062");
  // A modifier key's keydown that reports the state from before it still
  // holds the key.
  page.down("AltRight", "AltGraph", 0);
  EXPECT_EQ(page.bios.extended_shift_flags(), 0x0800 | shift_alt);
}

TEST(BrowserKeys, BrowserKeepsItsTabKeys) {
  struct Case {
    const char* what;
    KeyCode word;
    bool kept;
  };
  const Case cases[] = {
      {"Ctrl+W", 0x1117, true},   {"Ctrl+T", 0x1414, true},  {"Ctrl+N", 0x310E, true},
      {"Ctrl+Tab", 0x9400, true}, {"Ctrl+Q", 0x1011, false}, {"W", 0x1177, false},
      {"Alt+W", 0x1100, false},   {"Tab", 0x0F09, false},    {"Shift+Tab", 0x0F00, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(browser_keeps(c.word), c.kept) << c.what;
}

}  // namespace
