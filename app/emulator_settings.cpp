// DOSBox 0.74's configuration is an INI file ([sdl] mapperfile=, [dos]
// keyboardlayout=, and [autoexec], whose lines DOS runs after it starts); its
// mapper file has a line for each event: the event's name, then each binding
// in quotes, "key SYM [mod1] [mod2] [mod3] [hold]" with SYM an SDL 1.2 key
// symbol, and the lines mod_1..mod_3 say which keys the three modifiers are.
#include "app/emulator_settings.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <ostream>

#include "ui/console/bios_keyboard.h"
#include "ui/console/dos_layout.h"
#include "ui/console/host.h"
#include "ui/console/printable.h"

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  return text;
}

// Splits off the next line; the text's end is a line too.
std::string_view next_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::string_view next_word(std::string_view& text) {
  text = trim(text);
  std::size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t')
    ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

enum class Read { ok, missing, failed, too_big, long_line };

// The whole file, at most max_emulator_file_bytes, every line within its bound.
Read read_text(const std::string& path, std::string& text, int& error) {
  FileIo& io = file_io();
  FileStatus status;
  if (io.status(path.c_str(), true, status) != 0)
    return Read::missing;
  if (status.kind != FileKind::regular) {
    error = EISDIR;
    return Read::failed;
  }
  const int fd = io.open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    error = errno;
    return Read::failed;
  }
  text.clear();
  char buffer[8192];
  Read result = Read::ok;
  for (;;) {
    const ssize_t got = io.read(fd, buffer, sizeof buffer);
    if (got < 0) {
      error = errno;
      result = Read::failed;
      break;
    }
    if (got == 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > max_emulator_file_bytes) {
      result = Read::too_big;
      break;
    }
  }
  io.close(fd);
  if (result != Read::ok)
    return result;
  for (std::string_view rest = text; !rest.empty();)
    if (next_line(rest).size() > max_emulator_line_bytes)
      return Read::long_line;
  return Read::ok;
}

// The warning for a file that could not be read, or empty.
std::string read_problem(Read read, int error, const std::string& what, const std::string& path) {
  const std::string named = "DOSBox " + what + " " + printable(path);
  switch (read) {
    case Read::ok:
      return "";
    case Read::missing:
      return named + " is not there";
    case Read::failed:
      return named + " cannot be read: " + std::strerror(error);
    case Read::too_big:
      return named + " is larger than " + std::to_string(max_emulator_file_bytes >> 20) + " MiB";
    case Read::long_line:
      return named + " has a line longer than " + std::to_string(max_emulator_line_bytes) +
             " bytes";
  }
  return "";
}

// The KEYB code of a keyb line in [autoexec] ("keyb gr", "KEYB.COM gr 437",
// "@keyb sg,850"); empty for a line that runs something else or loads nothing.
std::string keyb_layout(std::string_view line) {
  std::string_view rest = line;
  std::string command = lower(next_word(rest));
  if (command.starts_with('@'))
    command.erase(0, 1);
  if (const std::size_t slash = command.find_last_of("\\:"); slash != std::string::npos)
    command.erase(0, slash + 1);
  if (command != "keyb" && command != "keyb.com" && command != "keyb.exe")
    return "";
  std::string_view code = next_word(rest);
  code = code.substr(0, code.find(','));
  return lower(code);
}

struct SdlKey {
  unsigned sym;
  PcKey key;
};
// SDL 1.2's key symbols for the keys of the PC keyboard.
constexpr SdlKey sdl_keys[] = {
    {8, PcKey::backspace},
    {9, PcKey::tab},
    {13, PcKey::enter},
    {19, PcKey::pause},
    {27, PcKey::esc},
    {32, PcKey::space},
    {39, PcKey::apostrophe},
    {44, PcKey::comma},
    {45, PcKey::minus},
    {46, PcKey::period},
    {47, PcKey::slash},
    {48, PcKey::digit_0},
    {49, PcKey::digit_1},
    {50, PcKey::digit_2},
    {51, PcKey::digit_3},
    {52, PcKey::digit_4},
    {53, PcKey::digit_5},
    {54, PcKey::digit_6},
    {55, PcKey::digit_7},
    {56, PcKey::digit_8},
    {57, PcKey::digit_9},
    {59, PcKey::semicolon},
    {60, PcKey::extra_backslash},
    {61, PcKey::equals},
    {91, PcKey::left_bracket},
    {92, PcKey::backslash},
    {93, PcKey::right_bracket},
    {96, PcKey::grave},
    {127, PcKey::gray_delete},
    {256, PcKey::pad_0},
    {257, PcKey::pad_1},
    {258, PcKey::pad_2},
    {259, PcKey::pad_3},
    {260, PcKey::pad_4},
    {261, PcKey::pad_5},
    {262, PcKey::pad_6},
    {263, PcKey::pad_7},
    {264, PcKey::pad_8},
    {265, PcKey::pad_9},
    {266, PcKey::pad_dot},
    {267, PcKey::pad_slash},
    {268, PcKey::pad_star},
    {269, PcKey::pad_minus},
    {270, PcKey::pad_plus},
    {271, PcKey::pad_enter},
    {273, PcKey::gray_up},
    {274, PcKey::gray_down},
    {275, PcKey::gray_right},
    {276, PcKey::gray_left},
    {277, PcKey::gray_insert},
    {278, PcKey::gray_home},
    {279, PcKey::gray_end},
    {280, PcKey::gray_page_up},
    {281, PcKey::gray_page_down},
    {282, PcKey::f1},
    {283, PcKey::f2},
    {284, PcKey::f3},
    {285, PcKey::f4},
    {286, PcKey::f5},
    {287, PcKey::f6},
    {288, PcKey::f7},
    {289, PcKey::f8},
    {290, PcKey::f9},
    {291, PcKey::f10},
    {292, PcKey::f11},
    {293, PcKey::f12},
    {303, PcKey::right_shift},
    {304, PcKey::left_shift},
    {305, PcKey::right_ctrl},
    {306, PcKey::left_ctrl},
    {307, PcKey::right_alt},
    {308, PcKey::left_alt},
    {316, PcKey::print_screen},
};

std::optional<PcKey> pc_key_of_sym(unsigned sym) {
  if (sym >= 'a' && sym <= 'z')
    return static_cast<PcKey>(static_cast<unsigned>(PcKey::a) + (sym - 'a'));
  const auto found = std::find_if(std::begin(sdl_keys), std::end(sdl_keys),
                                  [&](const SdlKey& k) { return k.sym == sym; });
  return found == std::end(sdl_keys) ? std::nullopt : std::optional(found->key);
}

// The PC modifier a mapper modifier stands for: all its keys Shift, Ctrl or
// Alt keys; 0 when it has none or mixes them.
unsigned modifier_of(const std::vector<PcKey>& keys) {
  unsigned bits = 0;
  for (PcKey key : keys) {
    unsigned bit = 0;
    if (key == PcKey::left_shift || key == PcKey::right_shift)
      bit = mod_shift;
    else if (key == PcKey::left_ctrl || key == PcKey::right_ctrl)
      bit = mod_ctrl;
    else if (key == PcKey::left_alt || key == PcKey::right_alt)
      bit = mod_alt;
    if (bit == 0 || (bits != 0 && bits != bit))
      return 0;
    bits = bit;
  }
  return bits;
}

// The quoted bindings of a mapper line; false when a quote is left open.
bool quoted_items(std::string_view rest, std::vector<std::string_view>& items) {
  for (;;) {
    const std::size_t open = rest.find('"');
    if (open == std::string_view::npos)
      return trim(rest).empty();
    const std::size_t close = rest.find('"', open + 1);
    if (close == std::string_view::npos || !trim(rest.substr(0, open)).empty())
      return false;
    items.push_back(rest.substr(open + 1, close - open - 1));
    rest.remove_prefix(close + 1);
  }
}

struct Binding {
  PcKey key = PcKey::none;
  unsigned mods = 0;  // bit n-1: modn
};

std::optional<Binding> key_binding(std::string_view item) {
  std::string_view rest = item;
  if (next_word(rest) != "key")
    return std::nullopt;
  const std::string_view number = next_word(rest);
  unsigned sym = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), sym);
  if (error != std::errc() || end != number.data() + number.size())
    return std::nullopt;
  const std::optional<PcKey> key = pc_key_of_sym(sym);
  if (!key)
    return std::nullopt;
  Binding binding{*key, 0};
  for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest)) {
    if (word == "mod1" || word == "mod2" || word == "mod3")
      binding.mods |= 1u << (word[3] - '1');
    else if (word != "hold")
      return std::nullopt;
  }
  return binding;
}

void add_key(std::vector<EmulatorKey>& keys, KeyCode key, const std::string& handler) {
  if (std::find(keys.begin(), keys.end(), EmulatorKey{key, handler}) == keys.end())
    keys.push_back({key, handler});
}

}  // namespace

bool newer_version(std::string_view a, std::string_view b) {
  const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // Runs of digits as numbers, the rest as text; a version that goes on
  // ("0.74-3" against "0.74") is the later one.
  while (!a.empty() && !b.empty()) {
    const auto run = [&](std::string_view& v) {
      std::size_t n = 0;
      const bool digits = is_digit(v[0]);
      while (n < v.size() && is_digit(v[n]) == digits)
        ++n;
      std::string_view token = v.substr(0, n);
      v.remove_prefix(n);
      if (digits)
        while (token.size() > 1 && token.front() == '0')
          token.remove_prefix(1);
      return std::pair(digits, token);
    };
    const auto [digits_a, x] = run(a);
    const auto [digits_b, y] = run(b);
    if (digits_a && digits_b && x.size() != y.size())
      return x.size() > y.size();
    if (x != y)
      return digits_a != digits_b ? digits_a : x > y;
  }
  return !a.empty();
}

std::vector<std::string> emulator_config_candidates() {
#ifdef _WIN32
  const std::string base = environment_variable("LOCALAPPDATA");
  const std::string folder = base.empty() ? "" : as_directory(base) + "DOSBox";
#else
  const std::string home = environment_variable("HOME");
  const std::string folder = home.empty() ? "" : as_directory(home) + ".dosbox";
#endif
  std::vector<std::string> names;
  if (folder.empty() || file_io().list_directory(folder, names) != 0)
    return {};
  std::vector<std::string> found;
  for (const std::string& name : names) {
    const std::string folded = lower(name);
    if (folded.starts_with("dosbox-") && folded.ends_with(".conf") && folded.size() >= 12)
      found.push_back(name);
  }
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    const auto version = [](const std::string& name) {
      const std::string folded = lower(name);
      return folded.substr(7, folded.size() - 12);
    };
    return newer_version(version(a), version(b));
  });
  for (std::string& name : found)
    name = as_directory(folder) + name;
  return found;
}

EmulatorConfig parse_emulator_config(std::string_view text) {
  EmulatorConfig config;
  if (text.find('\0') != std::string_view::npos) {
    config.readable = false;
    return config;
  }
  std::string section;
  std::string keyboard_layout, keyb;
  bool any_section = false;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = trim(next_line(rest));
    if (line.empty() || line.front() == '#' || line.front() == '%')
      continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      section = lower(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
      any_section = true;
      continue;
    }
    if (section == "autoexec") {
      if (std::string code = keyb_layout(line); !code.empty())
        keyb = std::move(code);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string name = lower(trim(line.substr(0, equals)));
    const std::string_view value = trim(line.substr(equals + 1));
    if (section == "sdl" && name == "mapperfile")
      config.mapper_file = std::string(value);
    else if (section == "dos" && name == "keyboardlayout")
      keyboard_layout = lower(value);
  }
  config.readable = any_section;
  // [autoexec] runs after the emulator has loaded keyboardlayout=.
  config.layout = !keyb.empty() ? keyb : keyboard_layout;
  return config;
}

bool parse_mapper_file(std::string_view text, std::vector<EmulatorKey>& keys,
                       std::vector<std::string>& unmapped) {
  if (text.find('\0') != std::string_view::npos)
    return false;
  struct Line {
    std::string name;
    std::vector<std::string_view> items;
  };
  std::vector<Line> lines;
  for (std::string_view rest = text; !rest.empty();) {
    std::string_view line = trim(next_line(rest));
    if (line.empty())
      continue;
    // Only the handlers and the modifiers count; the emulator passes the
    // other events' keys on to DOS, and skips names it does not know.
    Line parsed{lower(next_word(line)), {}};
    if (!parsed.name.starts_with("hand_") && !parsed.name.starts_with("mod_"))
      continue;
    if (!quoted_items(line, parsed.items))
      return false;
    lines.push_back(std::move(parsed));
  }
  if (std::none_of(lines.begin(), lines.end(),
                   [](const Line& line) { return line.name.starts_with("hand_"); }))
    return false;
  // Unnamed modifiers are DOSBox's own: mod1 Ctrl, mod2 Alt; mod3 none.
  unsigned modifier[3] = {mod_ctrl, mod_alt, 0};
  for (const Line& line : lines) {
    if (line.name.size() == 5 && line.name.starts_with("mod_") && line.name[4] >= '1' &&
        line.name[4] <= '3') {
      std::vector<PcKey> mod_keys;
      for (std::string_view item : line.items)
        if (const std::optional<Binding> b = key_binding(item); b && b->mods == 0)
          mod_keys.push_back(b->key);
        else
          mod_keys.push_back(PcKey::none);
      modifier[line.name[4] - '1'] = modifier_of(mod_keys);
    }
  }
  keys.clear();
  unmapped.clear();
  for (const Line& line : lines) {
    if (!line.name.starts_with("hand_"))
      continue;
    const std::string handler = line.name.substr(5);
    for (std::string_view item : line.items) {
      const std::optional<Binding> binding = key_binding(item);
      unsigned mods = 0;
      bool mappable = binding.has_value();
      for (int n = 0; mappable && n < 3; ++n)
        if (binding->mods & (1u << n)) {
          mappable = modifier[n] != 0;
          mods |= modifier[n];
        }
      const std::optional<std::uint16_t> word =
          mappable ? bios_stored_word(binding->key, mods, false, false) : std::nullopt;
      if (!word || *word == 0) {
        // Pause and the like give no key code: there is nothing to mark, but
        // the binding is still the emulator's.
        if (!(mappable && binding->key == PcKey::pause))
          unmapped.push_back(line.name + " \"" + std::string(item) + "\"");
        continue;
      }
      // As either read function gives it, so a key stored by either is marked.
      add_key(keys, enhanced_read_rule(*word), handler);
      if (const std::optional<std::uint16_t> standard = standard_read_rule(*word))
        add_key(keys, *standard, handler);
    }
  }
  return true;
}

EmulatorSettings read_emulator_settings(std::string_view option) {
  EmulatorSettings settings;
  settings.keys.assign(default_emulator_keys().begin(), default_emulator_keys().end());
  if (option == "none")
    return settings;
  std::string path;
  if (!option.empty()) {
    path = std::string(option);
  } else {
    const std::vector<std::string> candidates = emulator_config_candidates();
    if (candidates.empty())
      return settings;
    path = candidates.front();
  }
  std::string text;
  int error = 0;
  const Read read = read_text(path, text, error);
  if (read != Read::ok) {
    settings.warnings.push_back(read_problem(read, error, "configuration", path) +
                                "; its settings are not used");
    return settings;
  }
  const EmulatorConfig config = parse_emulator_config(text);
  if (!config.readable) {
    settings.warnings.push_back("DOSBox configuration " + printable(path) +
                                " is not a configuration file; its settings are not used");
    return settings;
  }
  settings.config_path = path;
  if (!config.layout.empty() && config.layout != "auto" && config.layout != "none") {
    if (find_dos_layout(config.layout) != nullptr)
      settings.dos_layout = config.layout;
    else
      settings.warnings.push_back("DOSBox keyboard layout '" + printable(config.layout) +
                                  "' has no DOS table in qmnkeys; it is not used");
  }
  if (config.mapper_file.empty())
    return settings;
  std::string mapper = config.mapper_file;
  const bool absolute = mapper.starts_with('/') || mapper.starts_with('\\') ||
                        (mapper.size() > 1 && mapper[1] == ':');
  if (!absolute)
    mapper = directory_of(path) + mapper;
  const Read mapper_read = read_text(mapper, text, error);
  std::vector<EmulatorKey> keys;
  std::vector<std::string> unmapped;
  if (mapper_read == Read::missing)
    return settings;  // the emulator's own defaults, until its mapper saves the file
  if (mapper_read != Read::ok) {
    settings.warnings.push_back(read_problem(mapper_read, error, "mapper file", mapper) +
                                "; its default keys are marked");
    return settings;
  }
  if (!parse_mapper_file(text, keys, unmapped)) {
    settings.warnings.push_back("DOSBox mapper file " + printable(mapper) +
                                " is not a mapper file; its default keys are marked");
    return settings;
  }
  settings.mapper_path = mapper;
  settings.keys = std::move(keys);
  settings.unmapped = std::move(unmapped);
  return settings;
}

std::string emulator_header(const EmulatorSettings& settings) {
  if (settings.config_path.empty())
    return "";
  return "DOSBox settings from " + printable(settings.config_path, max_emulator_line_bytes) +
         (settings.mapper_path.empty()
              ? ", its default keys"
              : ", keys from " + printable(settings.mapper_path, max_emulator_line_bytes));
}

EmulatorSettings use_emulator_settings(std::string_view option, std::ostream& err,
                                       std::string_view program) {
  EmulatorSettings settings = read_emulator_settings(option);
  for (const std::string& warning : settings.warnings)
    err << program << ": " << warning << '\n';
  err.flush();
  use_emulator_keys(settings.keys);
  return settings;
}
