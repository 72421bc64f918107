// The emulator's settings: where they are looked for, the DOS layout they
// choose, the keys its mapper keeps, and every kind of bad file. The
// fixtures in tests/data/emulator say in their first lines how they were made.
#include "app/emulator_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/key_list.h"
#include "ui/console/host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string data = std::string(QMN_TEST_DATA) + "/emulator/";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool marks(const EmulatorSettings& settings, KeyCode key, const std::string& handler) {
  return std::find(settings.keys.begin(), settings.keys.end(), EmulatorKey{key, handler}) !=
         settings.keys.end();
}

bool marks_key(const EmulatorSettings& settings, KeyCode key) {
  return std::any_of(settings.keys.begin(), settings.keys.end(),
                     [&](const EmulatorKey& k) { return k.key == key; });
}

class EmulatorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME"))
      home_ = home;
    std::string pattern = (fs::temp_directory_path() / "qmnkeys-emulator-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    file_io() = system_file_io();
    if (home_)
      ::setenv("HOME", home_->c_str(), 1);
    else
      ::unsetenv("HOME");
    fs::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path dir_;
  std::optional<std::string> home_;
};

TEST(EmulatorConfig, TheLayoutIsKeyboardlayoutOrTheLastKeybOfAutoexec) {
  const struct {
    const char* text;
    const char* layout;
  } cases[] = {
      {"[dos]\nkeyboardlayout=gr\n", "gr"},
      {"[DOS]\r\nKeyboardLayout = SG \r\n", "sg"},
      {"[dos]\nkeyboardlayout=auto\n", "auto"},
      {"[dos]\nkeyboardlayout=gr\n[autoexec]\nmount c ~/dos\nkeyb fr\n", "fr"},
      {"[dos]\nkeyboardlayout=gr\n[autoexec]\n@KEYB.COM sf,850\nkeyb\n", "sf"},
      {"[autoexec]\nC:\\DOS\\KEYB.COM it 437\n", "it"},
      {"[autoexec]\nkeyboard.bat\nrem keyb gr\n", ""},
      {"[sdl]\nkeyboardlayout=gr\n", ""},  // not the section the emulator reads it from
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const EmulatorConfig config = parse_emulator_config(c.text);
    EXPECT_TRUE(config.readable);
    EXPECT_EQ(config.layout, c.layout);
  }
}

// What the emulator itself wrote at its first start.
TEST(EmulatorConfig, TheEmulatorsOwnFileNamesItsMapperAndNoLayout) {
  const EmulatorConfig config = parse_emulator_config(read_file(data + "dosbox-0.74-3.conf"));
  EXPECT_TRUE(config.readable);
  EXPECT_EQ(config.mapper_file, "mapper-0.74-3.map");
  EXPECT_EQ(config.layout, "auto");
}

TEST(EmulatorConfig, NewerVersionsComeFirst) {
  EXPECT_TRUE(newer_version("0.74-3", "0.74"));
  EXPECT_TRUE(newer_version("0.74-10", "0.74-3"));
  EXPECT_TRUE(newer_version("0.74", "0.73"));
  EXPECT_FALSE(newer_version("0.74", "0.74"));
  EXPECT_FALSE(newer_version("0.74", "0.74-3"));
}

// The mapper file the emulator saved unchanged: the fixed default keys are
// among its bindings, each with its handler.
TEST(EmulatorMapper, TheSavedDefaultsHoldTheFixedDefaultKeys) {
  std::vector<EmulatorKey> keys;
  std::vector<std::string> unmapped;
  ASSERT_TRUE(parse_mapper_file(read_file(data + "mapper-0.74-3.map"), keys, unmapped));
  for (const EmulatorKey& fixed : default_emulator_keys()) {
    SCOPED_TRACE(fixed.key);
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [&](const EmulatorKey& k) { return k.key == fixed.key; }));
  }
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), EmulatorKey{0x6600, "shutdown"}) != keys.end());
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), EmulatorKey{0x1C00, "fullscr"}) != keys.end());
  EXPECT_TRUE(unmapped.empty()) << unmapped.front();
}

TEST(EmulatorMapper, BindingsWithNoPcKeystrokeAreListed) {
  std::vector<EmulatorKey> keys;
  std::vector<std::string> unmapped;
  ASSERT_TRUE(
      parse_mapper_file("hand_shutdown \"key 290 mod3\" \"stick_0 button 1\"\n"
                        "hand_capmouse \"key 999\" \"key 113 mod1 mod2 hold\"\n"
                        "hand_pause \"key 19 mod2\"\n"
                        "hand_mapper \"key 282\" \"key 282 mod3\"\n"
                        "mod_3 \"key 304\"\n",
                        keys, unmapped));
  // mod3 is Shift once a line names its keys.
  EXPECT_EQ(
      keys,
      (std::vector<EmulatorKey>{
          {0x5C00, "shutdown"}, {0x1000, "capmouse"}, {0x3B00, "mapper"}, {0x5400, "mapper"}}));
  EXPECT_EQ(unmapped, (std::vector<std::string>{"hand_shutdown \"stick_0 button 1\"",
                                                "hand_capmouse \"key 999\""}))
      << "Alt+Pause gives no key code, and is no mistake";
}

TEST(EmulatorMapper, AModifierWithNoKeysBindsNothing) {
  std::vector<EmulatorKey> keys;
  std::vector<std::string> unmapped;
  ASSERT_TRUE(parse_mapper_file("hand_shutdown \"key 290 mod3\"\nmod_3 \n", keys, unmapped));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(unmapped, std::vector<std::string>{"hand_shutdown \"key 290 mod3\""});
}

// The Must-show case: the emulator's layout is German, its mapper moved
// shutdown to Alt+F3 and freed Ctrl+F5.
TEST(EmulatorSettingsFiles, AMovedAndAFreedHotKeyAndTheLayout) {
  const EmulatorSettings settings = read_emulator_settings(data + "moved-gr.conf");
  EXPECT_TRUE(settings.warnings.empty());
  EXPECT_EQ(settings.dos_layout, "gr");
  EXPECT_EQ(settings.mapper_path, data + "mapper-moved.map");
  EXPECT_TRUE(marks(settings, 0x6A00, "shutdown")) << "Alt+F3";
  EXPECT_FALSE(marks_key(settings, 0x6600)) << "Ctrl+F9, which it left";
  EXPECT_FALSE(marks_key(settings, 0x6200)) << "Ctrl+F5, freed";
  EXPECT_TRUE(marks(settings, 0x6700, "capmouse")) << "the others stay";
  EXPECT_EQ(emulator_header(settings), "DOSBox settings from " + data +
                                           "moved-gr.conf, keys from " + data + "mapper-moved.map");

  use_emulator_keys(settings.keys);
  KeyAssignments keys{};
  keys[0] = 0x6A00;
  keys[1] = 0x6600;
  const std::string list = format_key_list(keys, 'N', emulator_header(settings));
  use_emulator_keys({default_emulator_keys().begin(), default_emulator_keys().end()});
  EXPECT_NE(list.find("\n# DOSBox settings from "), std::string::npos);
  EXPECT_NE(list.find("Alt∙F3       Change file attributes  # DOSBox keeps it for shutdown\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("Ctl∙F9       Copy files and directories\n"), std::string::npos) << list;
}

TEST_F(EmulatorFiles, NoneAndNoFileMarkTheDefaults) {
  for (const char* option : {"none", ""}) {
    SCOPED_TRACE(option);
    ::setenv("HOME", dir_.c_str(), 1);  // no .dosbox in it
    const EmulatorSettings settings = read_emulator_settings(option);
    EXPECT_TRUE(settings.config_path.empty());
    EXPECT_TRUE(settings.warnings.empty());
    EXPECT_EQ(settings.keys.size(), default_emulator_keys().size());
    EXPECT_EQ(emulator_header(settings), "");
  }
}

// The emulator's own folder, its newest version's file; a mapper file not
// saved yet means the defaults.
TEST_F(EmulatorFiles, TheNewestOfTheEmulatorsOwnFilesIsRead) {
  write(".dosbox/dosbox-0.74.conf", "[dos]\nkeyboardlayout=fr\n");
  write(".dosbox/dosbox-0.74-3.conf", "[dos]\nkeyboardlayout=gr\n[sdl]\nmapperfile=none.map\n");
  write(".dosbox/other.conf", "[dos]\nkeyboardlayout=it\n");
  ::setenv("HOME", dir_.c_str(), 1);
  const std::vector<std::string> candidates = emulator_config_candidates();
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], (dir_ / ".dosbox/dosbox-0.74-3.conf").string());
  const EmulatorSettings settings = read_emulator_settings("");
  EXPECT_EQ(settings.config_path, candidates[0]);
  EXPECT_EQ(settings.dos_layout, "gr");
  EXPECT_TRUE(settings.warnings.empty());
  EXPECT_EQ(settings.keys.size(), default_emulator_keys().size());
}

// Each bad file is one warning; the settings go on with what is left.
TEST_F(EmulatorFiles, BadFilesAreOneWarningAndTheNextSource) {
  const std::string long_line(max_emulator_line_bytes + 1, 'x');
  const std::string huge(max_emulator_file_bytes + 1, '\n');
  const struct {
    const char* name;
    std::string config, mapper;
    const char* warning;  // what the one line says
    const char* layout;   // what is still used
  } cases[] = {
      {"missing", "", "", "is not there", ""},
      {"huge", huge, "", "is larger than 1 MiB", ""},
      {"long line", "[dos]\n" + long_line + "\n", "", "has a line longer than 4096 bytes", ""},
      {"binary", "[dos]\nkeyboardlayout=gr\n\0\x01"s, "", "is not a configuration file", ""},
      {"no sections", "keyboardlayout=gr\n", "", "is not a configuration file", ""},
      {"unknown layout", "[dos]\nkeyboardlayout=ru\n", "", "'ru' has no DOS table", ""},
      {"open quote", "[dos]\nkeyboardlayout=gr\n[sdl]\nmapperfile=m.map\n",
       "hand_shutdown \"key 290 mod1\nhand_mapper \"key 282 mod1\"\n", "is not a mapper file",
       "gr"},
      {"no handlers", "[dos]\nkeyboardlayout=gr\n[sdl]\nmapperfile=m.map\n", "hello\n",
       "is not a mapper file", "gr"},
      {"huge mapper", "[dos]\nkeyboardlayout=gr\n[sdl]\nmapperfile=m.map\n", huge,
       "is larger than 1 MiB", "gr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = dir_ / (std::string(c.name) + ".conf");
    if (std::string(c.name) != "missing")
      write(std::string(c.name) + ".conf", c.config);
    if (!c.mapper.empty())
      write("m.map", c.mapper);
    const EmulatorSettings settings = read_emulator_settings(config);
    ASSERT_EQ(settings.warnings.size(), 1u);
    EXPECT_NE(settings.warnings[0].find(c.warning), std::string::npos) << settings.warnings[0];
    EXPECT_EQ(settings.warnings[0].find('\n'), std::string::npos);
    EXPECT_EQ(settings.dos_layout, c.layout);
    EXPECT_EQ(settings.keys.size(), default_emulator_keys().size()) << "the defaults are marked";
    fs::remove(dir_ / "m.map");
  }
}

TEST_F(EmulatorFiles, AnUnreadableFileIsOneWarning) {
  const std::string config = write("dosbox.conf", "[dos]\nkeyboardlayout=gr\n");
  file_io().open = [](const char*, int, mode_t) {
    errno = EACCES;
    return -1;
  };
  const EmulatorSettings settings = read_emulator_settings(config);
  ASSERT_EQ(settings.warnings.size(), 1u);
  EXPECT_NE(settings.warnings[0].find("cannot be read: Permission denied"), std::string::npos)
      << settings.warnings[0];
  EXPECT_EQ(settings.dos_layout, "");
  const EmulatorSettings directory = read_emulator_settings(dir_.string());
  ASSERT_EQ(directory.warnings.size(), 1u);
}

}  // namespace
