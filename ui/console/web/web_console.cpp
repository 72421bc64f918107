// The page's side of the console: what crosses to the page's script and back.
// Every call goes to Module.qmnHost, the object the page hands the module;
// the waits are the only calls that suspend the program (Asyncify).
#include "ui/console/web/web_console.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/console/browser_keys.h"
#include "ui/console/cp437.h"
#include "ui/console/dos_layout.h"
#include "ui/console/printable.h"

namespace {

// What qmn_host_take_event returns.
enum EventKind { no_event = 0, key_event = 1, blur_event = 2 };

// The longest KeyboardEvent.code and .key kept; longer names match no key.
constexpr int code_size = 32, key_size = 64;

}  // namespace

// clang-format off
EM_JS(int, qmn_host_ready, (), {
  const host = Module["qmnHost"];
  return host && typeof host.present == "function" && typeof host.takeEvent == "function" &&
      typeof host.waitEvent == "function" ? 1 : 0;
});

EM_JS(void, qmn_host_present, (const std::uint8_t* cells, int size, int column, int row,
                               int visible, int start, int end), {
  Module["qmnHost"].present(HEAPU8.subarray(cells, cells + size),
                            {column: column, row: row, visible: visible != 0, start: start,
                             end: end});
});

// One queued event into the buffers: its kind; bits gets the modifiers, the
// locks, release and repeat.
EM_JS(int, qmn_host_take_event, (char* code, int code_bytes, char* key, int key_bytes,
                                 unsigned* bits), {
  for (;;) {
    const event = Module["qmnHost"].takeEvent();
    if (!event) return 0;
    if (event.type == "blur") return 2;
    if (event.type != "key") continue;
    stringToUTF8(String(event.code || ""), code, code_bytes);
    stringToUTF8(String(event.key || ""), key, key_bytes);
    HEAPU32[bits >> 2] = event.modifiers >>> 0;
    HEAPU32[(bits >> 2) + 1] = event.locks >>> 0;
    HEAPU32[(bits >> 2) + 2] = event.release ? 1 : 0;
    HEAPU32[(bits >> 2) + 3] = event.repeat ? 1 : 0;
    return 1;
  }
});

EM_ASYNC_JS(void, qmn_host_wait_event, (), {
  await Module["qmnHost"].waitEvent();
});

EM_JS(void, qmn_host_tone_on, (unsigned hertz), {
  const host = Module["qmnHost"];
  if (typeof host.toneOn == "function") host.toneOn(hertz);
});

EM_JS(void, qmn_host_tone_off, (), {
  const host = Module["qmnHost"];
  if (typeof host.toneOff == "function") host.toneOff();
});

EM_JS(void, qmn_host_bell, (), {
  const host = Module["qmnHost"];
  if (typeof host.bell == "function") host.bell();
});

EM_JS(int, qmn_host_keyboard_locked, (), {
  const host = Module["qmnHost"];
  return typeof host.keyboardLocked == "function" && host.keyboardLocked() ? 1 : 0;
});

EM_JS(void, qmn_host_exit, (int status), {
  const host = Module["qmnHost"];
  if (typeof host.exit == "function") host.exit(status);
});
// clang-format on

// The KEYB code of the DOS layout that fits the browser's layout map (lines
// "KeyY=z"), for the page's "auto" choice; "us" when none fits better.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmn_layout_for_map(const char* lines) {
  static std::string code;
  const DosLayout* layout = dos_layout_for_layout_map(lines != nullptr ? lines : "");
  code = layout != nullptr ? std::string(layout->name) : "us";
  return code.c_str();
}

struct WebConsole::Impl {
  explicit Impl(WebConsole& console) : pc(console), keys(console.dos_keyboard()) {}

  WebConsole& pc;
  BrowserKeyboard keys;
  std::string layout_source;
  std::array<std::uint8_t, screen_bytes> drawn{};
  struct Cursor {
    int column = -1, row = -1;
    std::uint8_t start = 0, end = 0;
    bool operator==(const Cursor&) const = default;
  } drawn_cursor;
  bool drawn_valid = false;
  int quiet_looks = 0;  // looks for a key in a row that found none, nothing drawn

  void present() {
    Cursor cursor{pc.cursor_column(), pc.cursor_row()};
    pc.cursor_type(cursor.start, cursor.end);
    if (drawn_valid && pc.screen() == drawn && cursor == drawn_cursor)
      return;
    drawn = pc.screen();
    drawn_cursor = cursor;
    drawn_valid = true;
    quiet_looks = 0;
    qmn_host_present(drawn.data(), static_cast<int>(drawn.size()), cursor.column, cursor.row,
                     pc.cursor_hidden() ? 0 : 1, cursor.start, cursor.end);
  }

  // Every event the page has queued, into the DOS keyboard.
  void take_events() {
    std::array<char, code_size> code{};
    std::array<char, key_size> key{};
    std::array<unsigned, 4> bits{};
    for (;;) {
      const int kind =
          qmn_host_take_event(code.data(), code_size, key.data(), key_size, bits.data());
      if (kind == no_event)
        return;
      if (kind == blur_event) {
        keys.blur();
        continue;
      }
      BrowserKeyEvent event;
      event.code = code.data();
      event.key = key.data();
      event.modifiers = bits[0];
      event.locks = bits[1];
      event.release = bits[2] != 0;
      event.repeat = bits[3] != 0;
      keys.event(event);
    }
  }

  // What DOS would have left above the cursor, and the host's closing note,
  // on standard output: the page shows it under the screen.
  void write_closing_lines() {
    std::string text;
    for (const std::string& line : pc.rows_above_cursor())
      text += cp437_to_utf8(line) + "\n";
    if (!pc.closing_note().empty())
      text += pc.closing_note() + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
};

WebConsole::WebConsole() : impl_(std::make_unique<Impl>(*this)) {}

WebConsole::~WebConsole() = default;

std::unique_ptr<HostConsole> WebConsole::open(const ConsoleOptions& options, std::string& error) {
  if (qmn_host_ready() == 0) {
    error = "no page to run in (the module was started without its host)";
    return nullptr;
  }
  const DosLayout* layout = nullptr;
  std::string source;
  if (!options.layout.empty()) {
    layout = dos_layout_named(options.layout);
    if (layout == nullptr) {
      error = "no DOS keyboard layout '" + printable(options.layout) + "' (from --layout)";
      return nullptr;
    }
    source = "from the page";
  } else if (!options.emulator_layout.empty()) {
    layout = find_dos_layout(options.emulator_layout);
    source = "from the emulator's configuration";
  }
  std::unique_ptr<WebConsole> console(new WebConsole());
  console->impl_->layout_source = layout != nullptr ? source : "";
  console->dos_keyboard().set_layout(layout);
  console->set_video_mode(3);
  console->set_ega_present(true);
  // No frame yet: the page's first is the first the program draws.
  return console;
}

HostConsole::LayoutLine WebConsole::layout_line() const {
  const DosLayout* layout = dos_keyboard().layout();
  if (layout == nullptr)
    return {"DOS layout us", ""};
  return {"DOS layout " + std::string(layout->name), impl_->layout_source};
}

std::string WebConsole::host_key_note(KeyCode key) const {
  if (browser_keeps(key) && qmn_host_keyboard_locked() == 0)
    return browser_kept_note;
  return {};
}

void WebConsole::present() {
  impl_->present();
}

void WebConsole::take_input(bool block) {
  Impl& impl = *impl_;
  impl.take_events();
  if (block) {
    impl.quiet_looks = 0;
    while (keyboard().empty()) {
      qmn_host_wait_event();
      impl.take_events();
    }
    return;
  }
  if (!keyboard().empty()) {
    impl.quiet_looks = 0;
    return;
  }
  // A repeated look with nothing new to see: the program is polling, and
  // nothing but an event can change what it finds.
  if (impl.quiet_looks > 0) {
    qmn_host_wait_event();
    impl.take_events();
  }
  impl.quiet_looks = keyboard().empty() ? impl.quiet_looks + 1 : 0;
}

void WebConsole::tone_on(unsigned hertz) {
  impl_->quiet_looks = 0;
  qmn_host_tone_on(hertz);
}

void WebConsole::tone_off() {
  qmn_host_tone_off();
}

void WebConsole::bell() {
  impl_->quiet_looks = 0;
  qmn_host_bell();
}

void WebConsole::wait_milliseconds(unsigned milliseconds) {
  Impl& impl = *impl_;
  impl.quiet_looks = 0;
  emscripten_sleep(milliseconds);
  impl.take_events();
}

void WebConsole::end_program(int status) {
  // A confirmed Ctrl-Break leaves nothing behind, as in a terminal.
  if (status != 1)
    impl_->write_closing_lines();
  qmn_host_exit(status);
  // The normal way out: static destructors, then the page's onExit.
  std::exit(status);
}
