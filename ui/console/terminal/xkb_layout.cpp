// Layout choice and the character -> key table, through libxkbcommon (names)
// and libxkbcommon-x11 (the X server's keymap).
#include "ui/console/terminal/xkb_layout.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "ui/console/printable.h"

namespace {

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool valid_name(std::string_view s) {
  if (s.empty() || s.size() > 64)
    return false;
  for (char c : s)
    if (!name_char(c))
      return false;
  return true;
}

// The keys whose evdev code is the PC scan code and that type characters: the
// digit row, the three letter rows, the space bar and the 102nd key. The
// keypad is left out: its characters belong to its own keys, which every
// terminal reports as themselves.
bool character_key(xkb_keycode_t evdev) {
  return (evdev >= 2 && evdev <= 13) || (evdev >= 16 && evdev <= 27) ||
         (evdev >= 30 && evdev <= 41) || (evdev >= 43 && evdev <= 53) || evdev == 57 || evdev == 86;
}

constexpr std::uint8_t space_scan = 0x39;
constexpr xkb_keycode_t extra_key_code = 86;  // KEY_102ND
constexpr xkb_keycode_t evdev_offset = 8;     // X key codes are evdev codes + 8

// The spacing accent a dead key types when space follows it.
char32_t dead_key_accent(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_dead_grave:
      return U'`';
    case XKB_KEY_dead_acute:
      return U'\u00B4';
    case XKB_KEY_dead_circumflex:
      return U'^';
    case XKB_KEY_dead_tilde:
      return U'~';
    case XKB_KEY_dead_diaeresis:
      return U'\u00A8';
    case XKB_KEY_dead_abovering:
      return U'\u00B0';
    case XKB_KEY_dead_cedilla:
      return U'\u00B8';
    default:
      return 0;
  }
}

bool is_dead_keysym(xkb_keysym_t sym) {
  return sym >= 0xfe50 && sym <= 0xfe8f;
}

// The accented letters of code page 437 and their capitals: base letter and
// the accent of the dead key that composes them.
struct Composed {
  char32_t character, base, accent;
};
constexpr Composed composed[] = {
    {U'à', U'a', U'`'},      {U'è', U'e', U'`'},      {U'ì', U'i', U'`'},
    {U'ò', U'o', U'`'},      {U'ù', U'u', U'`'},      {U'À', U'A', U'`'},
    {U'È', U'E', U'`'},      {U'Ì', U'I', U'`'},      {U'Ò', U'O', U'`'},
    {U'Ù', U'U', U'`'},      {U'á', U'a', U'\u00B4'}, {U'é', U'e', U'\u00B4'},
    {U'í', U'i', U'\u00B4'}, {U'ó', U'o', U'\u00B4'}, {U'ú', U'u', U'\u00B4'},
    {U'Á', U'A', U'\u00B4'}, {U'É', U'E', U'\u00B4'}, {U'Í', U'I', U'\u00B4'},
    {U'Ó', U'O', U'\u00B4'}, {U'Ú', U'U', U'\u00B4'}, {U'â', U'a', U'^'},
    {U'ê', U'e', U'^'},      {U'î', U'i', U'^'},      {U'ô', U'o', U'^'},
    {U'û', U'u', U'^'},      {U'Â', U'A', U'^'},      {U'Ê', U'E', U'^'},
    {U'Î', U'I', U'^'},      {U'Ô', U'O', U'^'},      {U'Û', U'U', U'^'},
    {U'ä', U'a', U'\u00A8'}, {U'ë', U'e', U'\u00A8'}, {U'ï', U'i', U'\u00A8'},
    {U'ö', U'o', U'\u00A8'}, {U'ü', U'u', U'\u00A8'}, {U'ÿ', U'y', U'\u00A8'},
    {U'Ä', U'A', U'\u00A8'}, {U'Ë', U'E', U'\u00A8'}, {U'Ï', U'I', U'\u00A8'},
    {U'Ö', U'O', U'\u00A8'}, {U'Ü', U'U', U'\u00A8'}, {U'ñ', U'n', U'~'},
    {U'Ñ', U'N', U'~'},      {U'å', U'a', U'\u00B0'}, {U'Å', U'A', U'\u00B0'},
    {U'ç', U'c', U'\u00B8'}, {U'Ç', U'C', U'\u00B8'},
};

struct ContextDeleter {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateDeleter {
  void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
struct ConnectionDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// libxkbcommon's own messages would land on the terminal: the first error is
// kept as the reason instead.
__attribute__((format(printf, 3, 0))) void keep_first_error(xkb_context* context,
                                                            xkb_log_level level, const char* format,
                                                            va_list args) {
  auto* reason = static_cast<std::string*>(xkb_context_get_user_data(context));
  if (reason == nullptr || !reason->empty() || level > XKB_LOG_LEVEL_ERROR)
    return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  *reason = text;
  while (!reason->empty() && (reason->back() == '\n' || reason->back() == ' '))
    reason->pop_back();
}

// The include paths are added only once the log handler is in place: a
// missing XKB_CONFIG_ROOT is reported there, not printed on the terminal.
// A keymap compiled from text (the X server's) needs no include path.
Context new_context(std::string& reason, bool with_includes = true) {
  Context context(xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (!context)
    return context;
  xkb_context_set_user_data(context.get(), &reason);
  xkb_context_set_log_fn(context.get(), keep_first_error);
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_ERROR);
  if (with_includes && xkb_context_include_path_append_default(context.get()) == 0) {
    if (reason.empty())
      reason = std::getenv("XKB_CONFIG_ROOT") != nullptr ? "no xkb data in XKB_CONFIG_ROOT"
                                                         : "no xkb data (package xkb-data)";
    context.reset();
  }
  return context;
}

// Item n of a comma-separated list; empty past its end.
std::string list_item(std::string_view list, std::size_t n) {
  for (; n > 0; --n) {
    const std::size_t comma = list.find(',');
    if (comma == std::string_view::npos)
      return "";
    list.remove_prefix(comma + 1);
  }
  return std::string(list.substr(0, list.find(',')));
}

// The first layout of a list that names one (",de" names de), with the
// variant at the same place in its list.
std::optional<LayoutName> first_named_layout(std::string_view layouts, std::string_view variants) {
  for (std::size_t n = 0;
       n <= static_cast<std::size_t>(std::count(layouts.begin(), layouts.end(), ',')); ++n)
    if (std::string layout = list_item(layouts, n); !layout.empty())
      return LayoutName{layout, list_item(variants, n)};
  return std::nullopt;
}

// "what: reason", or what alone.
std::string with_reason(std::string what, std::string_view reason) {
  return reason.empty() ? what : what + ": " + std::string(reason);
}

std::string getenv_string(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<LayoutName> parse_layout_name(std::string_view text) {
  LayoutName name;
  if (const std::size_t open = text.find('('); open != std::string_view::npos) {
    if (text.back() != ')')
      return std::nullopt;
    name.layout = std::string(text.substr(0, open));
    name.variant = std::string(text.substr(open + 1, text.size() - open - 2));
    if (!valid_name(name.variant))
      return std::nullopt;
  } else {
    name.layout = std::string(text);
  }
  if (!valid_name(name.layout))
    return std::nullopt;
  return name;
}

std::optional<LayoutName> keyboard_file_layout(std::string_view text) {
  std::string layout, variant;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#')
      continue;
    line.erase(0, start);
    if (line.starts_with("export "))
      line.erase(0, 7);
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    if (key == "XKBLAYOUT")
      layout = value;
    else if (key == "XKBVARIANT")
      variant = value;
  }
  // The first of a list: the group a console starts in.
  return first_named_layout(layout, variant);
}

const char* layout_source_name(LayoutSource source) {
  switch (source) {
    case LayoutSource::option:
      return "--layout";
    case LayoutSource::variable:
      return "QMNKEYS_LAYOUT";
    case LayoutSource::emulator:
      return "the emulator's configuration";
    case LayoutSource::x_server:
      return "X server";
    case LayoutSource::environment:
      return "XKB_DEFAULT_LAYOUT";
    case LayoutSource::system_file:
      return "/etc/default/keyboard";
    case LayoutSource::fallback:
      break;
  }
  return "default";
}

std::optional<LayoutKey> KeyboardLayout::key_for(char32_t c) const {
  if (auto it = keys_.find(c); it != keys_.end())
    return it->second.front();
  if (dead_accents_.find(c) != std::u32string::npos)
    return LayoutKey{space_scan, false, false};
  for (const Composed& entry : composed)
    if (entry.character == c && dead_accents_.find(entry.accent) != std::u32string::npos)
      return key_for(entry.base);
  return std::nullopt;
}

std::span<const LayoutKey> KeyboardLayout::keys_typing(char32_t c) const {
  auto it = keys_.find(c);
  return it != keys_.end() ? std::span<const LayoutKey>(it->second) : std::span<const LayoutKey>();
}

char32_t KeyboardLayout::character_at(std::uint8_t scan, bool shift) const {
  auto it = typed_.find(static_cast<unsigned>(scan) << 1 | (shift ? 1u : 0u));
  return it != typed_.end() && it->second >= 0x20 ? it->second : 0;
}

// Fills a KeyboardLayout from a compiled keymap, one group of it.
struct LayoutBuilder {
  static KeyboardLayout build(xkb_keymap* keymap, xkb_layout_index_t group, std::string name,
                              LayoutSource source) {
    KeyboardLayout layout;
    layout.name_ = std::move(name);
    layout.source_ = source;
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t caps = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
    const xkb_mod_mask_t shift_mask = shift == XKB_MOD_INVALID ? 0 : 1u << shift;
    const xkb_mod_mask_t caps_mask = caps == XKB_MOD_INVALID ? 0 : 1u << caps;
    // Levels beyond Shift count where a key of the PC reaches them (AltGr):
    // the US layout's 102nd key lists | and a broken bar that nothing can
    // type, its level switch sitting on <LVL3>, a key no keyboard has.
    constexpr xkb_keycode_t virtual_level3_key = 92, last_pc_key = 135;
    bool has_level_switch = false;
    for (xkb_keycode_t code = evdev_offset + 1; code <= last_pc_key && !has_level_switch; ++code) {
      if (code == virtual_level3_key)
        continue;
      const xkb_keysym_t* syms = nullptr;
      const int count = xkb_keymap_key_get_syms_by_level(keymap, code, group, 0, &syms);
      for (int i = 0; i < count; ++i)
        if (syms[i] == XKB_KEY_ISO_Level3_Shift || syms[i] == XKB_KEY_ISO_Level3_Latch ||
            syms[i] == XKB_KEY_ISO_Level3_Lock || syms[i] == XKB_KEY_Mode_switch)
          has_level_switch = true;
    }
    // Level by level, so the keys that type a character come with the fewest
    // modifiers first; within a level the lowest key code. The 102nd key,
    // which 101-key boards lack, last: key_for takes it only for what no other
    // key types (the US layout repeats < and > on it).
    for (const bool extra_key : {false, true})
      for (xkb_level_index_t level = 0; level < 8; ++level) {
        for (xkb_keycode_t evdev = 1; evdev <= 86; ++evdev) {
          if (!character_key(evdev) || (evdev == extra_key_code) != extra_key)
            continue;
          const xkb_keycode_t code = evdev + evdev_offset;
          if (level >= xkb_keymap_num_levels_for_key(keymap, code, group))
            continue;
          xkb_mod_mask_t masks[16];
          const std::size_t mask_count =
              xkb_keymap_key_get_mods_for_level(keymap, code, group, level, masks, 16);
          // The plainest way to reach the level, Caps Lock not needed.
          std::optional<xkb_mod_mask_t> mods;
          for (std::size_t i = 0; i < mask_count; ++i)
            if ((masks[i] & caps_mask) == 0 &&
                (!mods || __builtin_popcount(masks[i]) < __builtin_popcount(*mods)))
              mods = masks[i];
          if (!mods && level > 0)
            continue;
          const xkb_mod_mask_t used = mods.value_or(0);
          const bool shifted = (used & shift_mask) != 0, altgr = (used & ~shift_mask) != 0;
          if (altgr && !has_level_switch)
            continue;
          const xkb_keysym_t* syms = nullptr;
          const int count = xkb_keymap_key_get_syms_by_level(keymap, code, group, level, &syms);
          if (count > 0 && !altgr) {
            const unsigned slot = evdev << 1 | (shifted ? 1u : 0u);
            layout.typed_.emplace(slot, is_dead_keysym(syms[0]) ? 0 : xkb_keysym_to_utf32(syms[0]));
          }
          for (int i = 0; i < count; ++i) {
            if (is_dead_keysym(syms[i])) {
              if (const char32_t accent = dead_key_accent(syms[i]);
                  accent != 0 && layout.dead_accents_.find(accent) == std::u32string::npos)
                layout.dead_accents_ += accent;
              continue;
            }
            const char32_t c = xkb_keysym_to_utf32(syms[i]);
            if (c < 0x20)
              continue;
            std::vector<LayoutKey>& keys = layout.keys_[c];
            const LayoutKey key{static_cast<std::uint8_t>(evdev), shifted, altgr};
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
              keys.push_back(key);
          }
        }
      }
    return layout;
  }
};

std::optional<KeyboardLayout> compile_layout(const LayoutName& name, LayoutSource source,
                                             std::string& error) {
  std::string reason;
  Context context = new_context(reason);
  if (!context) {
    error = with_reason("cannot start libxkbcommon", reason);
    return std::nullopt;
  }
  xkb_rule_names names{"evdev", "pc105", name.layout.c_str(), name.variant.c_str(), ""};
  Keymap keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    error = with_reason("layout " + name.text() + " cannot be compiled", reason);
    return std::nullopt;
  }
  return LayoutBuilder::build(keymap.get(), 0, name.text(), source);
}

namespace {

// _XKB_RULES_NAMES on the root window, as setxkbmap sets it: rules, model,
// layout, variant, options, each ending in NUL. The layout of the group in
// use, for the name shown.
std::string x_layout_name(xcb_connection_t* connection, xkb_layout_index_t group) {
  static constexpr char atom_name[] = "_XKB_RULES_NAMES";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof atom_name - 1, atom_name), nullptr);
  if (atom == nullptr)
    return "";
  const xcb_atom_t property = atom->atom;
  std::free(atom);
  if (property == XCB_ATOM_NONE)
    return "";
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr)
    return "";
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, property, XCB_ATOM_STRING, 0, 1024),
      nullptr);
  if (reply == nullptr)
    return "";
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
  std::string value(data, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  std::string fields[5];
  std::size_t start = 0;
  for (std::string& field : fields) {
    if (start > value.size())
      break;
    const std::size_t end = std::min(value.find('\0', start), value.size());
    field = value.substr(start, end - start);
    start = end + 1;
  }
  LayoutName name{list_item(fields[2], group), list_item(fields[3], group)};
  return name.layout.empty() ? "" : name.text();
}

// What the X server on DISPLAY says, as the child that asks it sends it
// back: nothing when no server with the keyboard extension is reached; 'E'
// and the reason when its keymap cannot be read; else 'K', the group in use,
// the name to show and the keymap as text, NUL between them.
std::string x_keymap_message() {
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(xcb_connect(nullptr, nullptr));
  if (!connection || xcb_connection_has_error(connection.get()))
    return "";
  if (!xkb_x11_setup_xkb_extension(
          connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    return "";
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
  if (device < 0)
    return "";
  std::string reason;
  Context context = new_context(reason, false);
  if (!context)
    return "";
  Keymap keymap(xkb_x11_keymap_new_from_device(context.get(), connection.get(), device,
                                               XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap)
    return "E" + reason;
  std::unique_ptr<xkb_state, StateDeleter> state(
      xkb_x11_state_new_from_device(keymap.get(), connection.get(), device));
  const xkb_layout_index_t group =
      state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
  std::string name = x_layout_name(connection.get(), group);
  if (name.empty()) {
    const char* long_name = xkb_keymap_layout_get_name(keymap.get(), group);
    name = long_name != nullptr ? long_name : "unnamed";
  }
  std::unique_ptr<char, decltype(&std::free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
  if (!text)
    return "E";
  return "K" + std::to_string(group) + '\0' + name.substr(0, name.find('\0')) + '\0' + text.get();
}

void write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A keymap is some tens of kB; a server that sends more is not believed.
constexpr std::size_t max_x_message_bytes = 4 << 20;

struct XAnswer {
  bool in_time = true;
  std::string message;  // as x_keymap_message gives it
};

// xcb waits for the server without a limit, and a server that takes the
// connection and never answers, or a host that drops it, would hold up the
// start for minutes or for good. So a child asks, and gets x_server_wait_ms
// in all; then it is killed, and nothing is left waiting.
XAnswer ask_x_server() {
  XAnswer answer;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    return answer;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return answer;
  }
  if (child == 0) {
    close(pipe_fds[0]);
    // Gone with the program, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == parent)
      write_whole(pipe_fds[1], x_keymap_message());
    _exit(0);
  }
  close(pipe_fds[1]);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(x_server_wait_ms);
  answer.in_time = false;
  char buffer[16384];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      break;
    pollfd readable{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n < 0)
        answer.message.clear();  // as good as no server
      answer.in_time = true;
      break;
    }
    answer.message.append(buffer, static_cast<std::size_t>(n));
    if (answer.message.size() > max_x_message_bytes) {
      answer.message =
          "Ethe keymap is larger than " + std::to_string(max_x_message_bytes >> 20) + " MiB";
      answer.in_time = true;
      break;
    }
  }
  close(pipe_fds[0]);
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!answer.in_time)
    answer.message.clear();
  return answer;
}

// The X server's keymap in its active group; nullopt when DISPLAY reaches no
// server that has the keyboard extension (error empty), when the keymap
// cannot be read (the reason in error) or when none came in time (in_time
// false).
std::optional<KeyboardLayout> x_server_layout(std::string& error, bool& in_time) {
  in_time = true;
  if (getenv_string("DISPLAY").empty())
    return std::nullopt;
  XAnswer answer = ask_x_server();
  in_time = answer.in_time;
  const std::string_view message = answer.message;
  if (message.empty())
    return std::nullopt;
  static constexpr char unreadable[] = "the X server's keymap cannot be read";
  // 'K' group NUL name NUL keymap, else 'E' reason.
  const std::size_t name_end = message.find('\0');
  const std::size_t text_start = name_end == std::string_view::npos
                                     ? std::string_view::npos
                                     : message.find('\0', name_end + 1);
  if (message[0] != 'K' || text_start == std::string_view::npos) {
    error = with_reason(unreadable, message[0] == 'E' ? message.substr(1) : "");
    return std::nullopt;
  }
  xkb_layout_index_t group = 0;
  std::from_chars(message.data() + 1, message.data() + name_end, group);
  std::string reason;
  Context context = new_context(reason, false);
  Keymap keymap(context ? xkb_keymap_new_from_string(context.get(), message.data() + text_start + 1,
                                                     XKB_KEYMAP_FORMAT_TEXT_V1,
                                                     XKB_KEYMAP_COMPILE_NO_FLAGS)
                        : nullptr);
  if (!keymap) {
    error = with_reason(unreadable, reason);
    return std::nullopt;
  }
  return LayoutBuilder::build(keymap.get(), group,
                              std::string(message.substr(name_end + 1, text_start - name_end - 1)),
                              LayoutSource::x_server);
}

// The layout a source names; nullopt with the reason in error.
std::optional<KeyboardLayout> named_layout(const std::string& text, LayoutSource source,
                                           std::string& error) {
  if (std::optional<LayoutName> name = parse_layout_name(text); !name) {
    error = "layout name '" + printable(text) + "' is not LAYOUT or LAYOUT(VARIANT)";
  } else if (auto layout = compile_layout(*name, source, error)) {
    return std::move(*layout);
  }
  return std::nullopt;
}

// What a source names, or US with the reason in warning.
KeyboardLayout named_or_us(const std::string& text, LayoutSource source, std::string& warning) {
  std::string error;
  std::optional<KeyboardLayout> layout = named_layout(text, source, error);
  if (!layout)
    warning = error + " (from " + layout_source_name(source) + "); using us";
  return layout ? std::move(*layout) : KeyboardLayout();
}

// The layout the system names without X: XKB_DEFAULT_LAYOUT and
// XKB_DEFAULT_VARIANT, /etc/default/keyboard, US.
KeyboardLayout system_layout(std::string& warning) {
  if (auto name = first_named_layout(getenv_string("XKB_DEFAULT_LAYOUT"),
                                     getenv_string("XKB_DEFAULT_VARIANT")))
    return named_or_us(name->text(), LayoutSource::environment, warning);
  if (std::ifstream file("/etc/default/keyboard"); file) {
    std::ostringstream contents;
    contents << file.rdbuf();
    if (std::optional<LayoutName> name = keyboard_file_layout(contents.str()))
      return named_or_us(name->text(), LayoutSource::system_file, warning);
  }
  return KeyboardLayout();
}

}  // namespace

std::optional<KeyboardLayout> choose_layout(std::string_view option, std::string& message,
                                            std::string_view emulator) {
  message.clear();
  if (!option.empty())
    return named_layout(std::string(option), LayoutSource::option, message);
  if (const std::string variable = getenv_string("QMNKEYS_LAYOUT"); !variable.empty())
    return named_or_us(variable, LayoutSource::variable, message);
  if (!emulator.empty())
    return named_or_us(std::string(emulator), LayoutSource::emulator, message);
  std::string error;
  bool in_time = true;
  if (auto layout = x_server_layout(error, in_time))
    return layout;
  if (!error.empty()) {
    message = error + "; using us";
    return KeyboardLayout();
  }
  KeyboardLayout layout = system_layout(message);
  if (!in_time) {
    const std::string used =
        layout.source() == LayoutSource::fallback
            ? "using us"
            : "using " + layout.name() + " from " + layout_source_name(layout.source());
    message = "the X server on DISPLAY did not answer within " + std::to_string(x_server_wait_ms) +
              " ms; " + (message.empty() ? used : message);
  }
  return layout;
}
