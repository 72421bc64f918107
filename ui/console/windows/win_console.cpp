// The Windows console's life: taking it over and giving it back on every way
// out, drawing the changed cells, the input wait and the control signals.
#include "ui/console/windows/win_console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/console/cp437.h"
#include "ui/console/dos_layout.h"
#include "ui/console/win32_keys.h"

namespace {

constexpr SHORT columns = screen_columns;
constexpr SHORT rows = screen_rows;
// No processed input, no line input, no echo: Ctrl+C arrives as a key record,
// every key as it is pressed and let go.
constexpr DWORD raw_input_mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
// A Ctrl+Break that comes both as a signal and as a key record counts once.
constexpr ULONGLONG break_twin_ms = 250;

// What the console was at start; shared with the handlers that give it back
// from another thread (close) or from a crash.
struct Found {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;  // the buffer active at start
  DWORD input_mode = 0, output_mode = 0;
  bool have_input_mode = false, have_output_mode = false;
  UINT input_code_page = 0, output_code_page = 0;
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  bool have_buffer = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool have_cursor = false;
};

Found found;
HANDLE own_buffer = INVALID_HANDLE_VALUE;
HANDLE wake_event = nullptr;
std::atomic<bool> taken{false};  // the console is ours and not yet given back
std::atomic<bool> break_signalled{false};
CRITICAL_SECTION console_lock;  // drawing and giving back never overlap

// Everything back as found. Safe to call twice and from any thread.
void give_back() {
  if (!taken.exchange(false))
    return;
  EnterCriticalSection(&console_lock);
  if (found.have_input_mode)
    SetConsoleMode(found.input, found.input_mode);
  SetConsoleActiveScreenBuffer(found.output);
  if (found.have_output_mode)
    SetConsoleMode(found.output, found.output_mode);
  if (found.have_buffer) {
    // The old buffer was never ours to change, but a console may resize it
    // with the window ours had: its size and window go back if they moved.
    CONSOLE_SCREEN_BUFFER_INFO now{};
    const SMALL_RECT& window = found.buffer.srWindow;
    if (GetConsoleScreenBufferInfo(found.output, &now) &&
        (now.dwSize.X != found.buffer.dwSize.X || now.dwSize.Y != found.buffer.dwSize.Y ||
         now.srWindow.Left != window.Left || now.srWindow.Top != window.Top ||
         now.srWindow.Right != window.Right || now.srWindow.Bottom != window.Bottom)) {
      SetConsoleScreenBufferSize(found.output, found.buffer.dwSize);
      SetConsoleWindowInfo(found.output, TRUE, &window);
      SetConsoleScreenBufferSize(found.output, found.buffer.dwSize);
    }
    SetConsoleCursorPosition(found.output, found.buffer.dwCursorPosition);
  }
  if (found.have_cursor)
    SetConsoleCursorInfo(found.output, &found.cursor);
  if (found.input_code_page != 0)
    SetConsoleCP(found.input_code_page);
  if (found.output_code_page != 0)
    SetConsoleOutputCP(found.output_code_page);
  LeaveCriticalSection(&console_lock);
}

BOOL WINAPI on_control(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      break_signalled = true;
      SetEvent(wake_event);
      return TRUE;
    default:
      // The console closes, or the session ends: the process ends after
      // this; the default handler ends it.
      give_back();
      return FALSE;
  }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
  give_back();
  return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void on_abort(int) {
  give_back();
  std::_Exit(3);
}

// The PC's cursor lines as a console cursor size, in percent of the cell.
DWORD cursor_percent(std::uint8_t start, std::uint8_t end, int cell_height) {
  const int from = start & 0x1F;
  if (from > end)
    return 100;
  const int lines = end - from + 1;
  return static_cast<DWORD>(std::clamp(lines * 100 / cell_height, 1, 100));
}

ULONGLONG now_ms() {
  return GetTickCount64();
}

}  // namespace

struct WinConsole::Impl {
  explicit Impl(WinConsole& console) : pc(console) {}

  WinConsole& pc;
  std::array<std::uint8_t, screen_bytes> drawn{};
  bool drawn_valid = false;
  COORD drawn_cursor{-1, -1};
  CONSOLE_CURSOR_INFO drawn_shape{0, FALSE};
  bool shape_valid = false;
  unsigned tone_hertz = 0;
  // The last Ctrl-Break and where it came from, to count a twin once.
  enum class BreakSource { none, signal, record } last_break = BreakSource::none;
  ULONGLONG last_break_ms = 0;

  // The buffer and its window at 80 x 25; the window first shrinks inside
  // whatever the buffer is, so that each step is one the console allows.
  void size_buffer() {
    SMALL_RECT small{0, 0, 0, 0};
    SetConsoleWindowInfo(own_buffer, TRUE, &small);
    SetConsoleScreenBufferSize(own_buffer, COORD{columns, rows});
    SMALL_RECT window{0, 0, columns - 1, rows - 1};
    SetConsoleWindowInfo(own_buffer, TRUE, &window);
  }

  void present() {
    if (!taken)
      return;
    EnterCriticalSection(&console_lock);
    const auto& screen = pc.screen();
    std::array<CHAR_INFO, screen_columns> cells{};
    for (SHORT row = 0; row < rows; ++row) {
      int first = -1, last = -1;
      for (int column = 0; column < columns; ++column) {
        const std::size_t at = static_cast<std::size_t>(row * columns + column) * 2;
        if (!drawn_valid || screen[at] != drawn[at] || screen[at + 1] != drawn[at + 1]) {
          if (first < 0)
            first = column;
          last = column;
        }
      }
      if (first < 0)
        continue;
      for (int column = first; column <= last; ++column) {
        const std::size_t at = static_cast<std::size_t>(row * columns + column) * 2;
        CHAR_INFO& cell = cells[static_cast<std::size_t>(column - first)];
        cell.Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(screen[at]));
        // The PC attribute byte is the console's, bit for bit; the blink bit
        // is the bright background, as with blinking switched off.
        cell.Attributes = screen[at + 1];
        drawn[at] = screen[at];
        drawn[at + 1] = screen[at + 1];
      }
      SMALL_RECT area{static_cast<SHORT>(first), row, static_cast<SHORT>(last), row};
      WriteConsoleOutputW(own_buffer, cells.data(), COORD{static_cast<SHORT>(last - first + 1), 1},
                          COORD{0, 0}, &area);
    }
    drawn_valid = true;

    const COORD cursor{static_cast<SHORT>(pc.cursor_column()), static_cast<SHORT>(pc.cursor_row())};
    if (cursor.X != drawn_cursor.X || cursor.Y != drawn_cursor.Y) {
      SetConsoleCursorPosition(own_buffer, cursor);
      drawn_cursor = cursor;
    }
    std::uint8_t start = 0, end = 0;
    pc.cursor_type(start, end);
    const CONSOLE_CURSOR_INFO shape{cursor_percent(start, end, pc.video_mode() == 7 ? 14 : 8),
                                    pc.cursor_hidden() ? FALSE : TRUE};
    if (!shape_valid || shape.dwSize != drawn_shape.dwSize ||
        shape.bVisible != drawn_shape.bVisible) {
      SetConsoleCursorInfo(own_buffer, &shape);
      drawn_shape = shape;
      shape_valid = true;
    }
    LeaveCriticalSection(&console_lock);
  }

  void ctrl_break() { pc.dos_keyboard().ctrl_break(); }

  // True when this Ctrl-Break is the other half of one just taken.
  bool break_twin(BreakSource source) {
    const ULONGLONG now = now_ms();
    const bool twin = last_break != BreakSource::none && last_break != source &&
                      now - last_break_ms < break_twin_ms;
    last_break = twin ? BreakSource::none : source;
    last_break_ms = now;
    return twin;
  }

  void take_break_signal() {
    if (break_signalled.exchange(false) && !break_twin(BreakSource::signal))
      ctrl_break();
  }

  void apply(const KEY_EVENT_RECORD& key) {
    Win32KeyRecord record;
    record.key_down = key.bKeyDown != 0;
    record.repeat_count = key.wRepeatCount;
    record.virtual_key_code = key.wVirtualKeyCode;
    record.virtual_scan_code = key.wVirtualScanCode;
    record.unicode_char = static_cast<std::uint16_t>(key.uChar.UnicodeChar);
    record.control_key_state = key.dwControlKeyState;
    if (record.key_down && record.virtual_key_code == win_vk_cancel &&
        break_twin(BreakSource::record))
      return;
    apply_win32_record(record, pc.dos_keyboard());
  }

  // Takes every record waiting, without waiting.
  void read_waiting() {
    // Only what is there: ReadConsoleInputW would block on an empty queue.
    for (;;) {
      DWORD count = 0;
      if (!GetNumberOfConsoleInputEvents(found.input, &count) || count == 0)
        return;
      std::array<INPUT_RECORD, 64> records{};
      DWORD got = 0;
      if (!ReadConsoleInputW(found.input, records.data(),
                             std::min<DWORD>(count, static_cast<DWORD>(records.size())), &got) ||
          got == 0)
        return;
      for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT) {
          apply(r.Event.KeyEvent);
        } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT &&
                   (r.Event.WindowBufferSizeEvent.dwSize.X != columns ||
                    r.Event.WindowBufferSizeEvent.dwSize.Y != rows)) {
          // Someone resized the buffer: ours is 80 x 25 again, drawn anew.
          // Our own resize reports itself too, at the right size.
          EnterCriticalSection(&console_lock);
          size_buffer();
          drawn_valid = false;
          LeaveCriticalSection(&console_lock);
        }
      }
    }
  }

  // Sleeps until input or a signal arrives, at most timeout, then takes in
  // what came.
  void wait_input(DWORD timeout) {
    HANDLE handles[2] = {found.input, wake_event};
    WaitForMultipleObjects(2, handles, FALSE, timeout);
    take_break_signal();
    read_waiting();
    take_break_signal();
  }

  [[noreturn]] void leave_and_exit(int status, bool print_rows) {
    give_back();
    if (print_rows) {
      write_rows_above_cursor();
      write_closing_note();
    }
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(status));
  }

  void write_closing_note() {
    const std::string& note = pc.closing_note();
    if (note.empty())
      return;
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, note.data(), static_cast<int>(note.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, note.data(), static_cast<int>(note.size()), text.data(), size);
    text += L"\r\n";
    DWORD written = 0;
    WriteConsoleW(found.output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }

  // What DOS would have left above the cursor, at the old buffer's cursor.
  void write_rows_above_cursor() {
    std::wstring text;
    for (const std::string& line : pc.rows_above_cursor()) {
      for (const char byte : line)
        text += static_cast<wchar_t>(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
      text += L"\r\n";
    }
    DWORD written = 0;
    if (!text.empty())
      WriteConsoleW(found.output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
};

WinConsole::WinConsole() : impl_(std::make_unique<Impl>(*this)) {}

WinConsole::~WinConsole() {
  give_back();
}

HostConsole::LayoutLine WinConsole::layout_line() const {
  const DosLayout* layout = dos_keyboard().layout();
  return {layout ? "DOS layout " + std::string(layout->name) : "", ""};
}

namespace {

// The program's file name without its folder and ".exe", for messages.
std::string program_name() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, length < MAX_PATH ? length : 0);
  name.erase(0, name.find_last_of("\\/") + 1);
  if (name.size() > 4 && name.ends_with(".exe"))
    name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::unique_ptr<WinConsole> WinConsole::open(const ConsoleOptions& options, std::string& error) {
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(input, &mode)) {
    if (input != INVALID_HANDLE_VALUE)
      CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE)
      CloseHandle(output);
    error = "no console to run in";
    return nullptr;
  }
  const HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    CloseHandle(input);
    CloseHandle(output);
    error = "the console gives no screen buffer";
    return nullptr;
  }
  // The layout named, else the one Windows reports for the keyboard (its
  // language id); said before the program takes the console over, and only
  // once there is a console to run in.
  const DosLayout* layout = nullptr;
  if (!options.layout.empty()) {
    layout = dos_layout_named(options.layout);
    if (layout == nullptr)
      std::fprintf(stderr, "%s: no DOS keyboard layout %s; using US\n", program_name().c_str(),
                   options.layout.c_str());
  } else if (!options.emulator_layout.empty()) {
    layout = find_dos_layout(options.emulator_layout);
  } else {
    layout = dos_layout_for_windows(LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))));
  }
  InitializeCriticalSection(&console_lock);
  wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

  found.input = input;
  found.output = output;
  found.input_mode = mode;
  found.have_input_mode = true;
  found.have_output_mode = GetConsoleMode(output, &found.output_mode) != 0;
  found.input_code_page = GetConsoleCP();
  found.output_code_page = GetConsoleOutputCP();
  found.have_buffer = GetConsoleScreenBufferInfo(output, &found.buffer) != 0;
  found.have_cursor = GetConsoleCursorInfo(output, &found.cursor) != 0;
  own_buffer = buffer;

  std::unique_ptr<WinConsole> console(new WinConsole());
  console->dos_keyboard().set_layout(layout);
  taken = true;
  SetConsoleCtrlHandler(on_control, TRUE);
  SetUnhandledExceptionFilter(on_crash);
  std::signal(SIGABRT, on_abort);
  SetConsoleMode(input, raw_input_mode);
  SetConsoleActiveScreenBuffer(buffer);
  console->impl_->size_buffer();
  console->set_video_mode(3);
  console->set_ega_present(true);
  console->present();
  return console;
}

void WinConsole::present() {
  impl_->present();
}

void WinConsole::take_input(bool block) {
  Impl& impl = *impl_;
  impl.take_break_signal();
  impl.read_waiting();
  if (!block) {
    if (keyboard().empty())
      impl.wait_input(win_idle_wait_ms);
    return;
  }
  while (keyboard().empty())
    impl.wait_input(INFINITE);
}

void WinConsole::tone_on(unsigned hertz) {
  impl_->tone_hertz = hertz;
}

void WinConsole::tone_off() {
  impl_->tone_hertz = 0;
}

void WinConsole::bell() {
  MessageBeep(0xFFFFFFFF);
}

void WinConsole::wait_milliseconds(unsigned milliseconds) {
  Impl& impl = *impl_;
  // A tone sounds for as long as the program waits with it on; Beep takes
  // the wait itself where it sounds.
  const ULONGLONG until = now_ms() + milliseconds;
  if (impl.tone_hertz >= 37 && impl.tone_hertz <= 32767 && milliseconds > 0)
    Beep(impl.tone_hertz, milliseconds);
  // What is left of the wait (all of it where Beep does not sound).
  impl.take_break_signal();
  impl.read_waiting();
  for (ULONGLONG now = now_ms(); now < until; now = now_ms())
    impl.wait_input(static_cast<DWORD>(until - now));
}

void WinConsole::end_program(int status) {
  // A confirmed Ctrl-Break leaves no rows behind; every other end shows what
  // stands above the cursor, as DOS would have left it.
  impl_->leave_and_exit(status, status != 1);
}
