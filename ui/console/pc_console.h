// The virtual PC console: every PC, BIOS and DOS service the toolkit and the
// program use, on one interface. Screen memory, cursor, text window and the BIOS
// keyboard live here; a concrete console (the terminal, or the scripted console
// of the tests) decides where keystrokes come from and what the user sees.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/console/bios_keyboard.h"
#include "ui/console/dos_keyboard.h"
#include "ui/console/key_code.h"

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr std::size_t screen_bytes = screen_columns * screen_rows * 2;

inline constexpr std::uint16_t colour_segment = 0xB800;
inline constexpr std::uint16_t mono_segment = 0xB000;

// The console's text information (1-based screen coordinates; the cursor
// relative to the window).
struct TextInfo {
  int window_left, window_top, window_right, window_bottom;
  std::uint8_t attribute;
  std::uint8_t mode;
  int cursor_x, cursor_y;
};

class PcConsole {
 public:
  PcConsole();
  virtual ~PcConsole();
  PcConsole(const PcConsole&) = delete;
  PcConsole& operator=(const PcConsole&) = delete;

  // ---- BIOS video (INT 10h); rows and columns count from 0 here.
  std::uint8_t video_mode() const { return mode_; }  // 0Fh
  // Modes other than 0-3 and 7 become mode 3, as the console does at start.
  void set_video_mode(std::uint8_t mode);
  void set_ega_present(bool present) { ega_ = present; }
  // 12h, BL = 10h: changes cx only when an EGA or later answers.
  void ega_information(std::uint16_t& cx) const;
  // 06h (down false) / 07h (down true); lines 0 blanks the rectangle.
  void bios_scroll(bool down, std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                   std::uint8_t left, std::uint8_t bottom, std::uint8_t right);
  void set_cursor_type(std::uint8_t start, std::uint8_t end);      // 01h
  void cursor_type(std::uint8_t& start, std::uint8_t& end) const;  // 03h
  // True when the cursor is not shown (start line with bit 5 set).
  bool cursor_hidden() const { return (cursor_start_ & 0x20) != 0; }
  // The BIOS cursor position, 0-based screen column and row.
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }

  // ---- Text screen memory: 80 x 25 cells, character byte then attribute byte.
  // Segments B800h and B000h name the same buffer; others give nullptr.
  std::uint8_t* segment_memory(std::uint16_t segment);
  std::array<std::uint8_t, screen_bytes>& screen() { return screen_; }
  const std::array<std::uint8_t, screen_bytes>& screen() const { return screen_; }
  // CRT status port 3DAh: bit 0 set during a retrace. Alternates.
  std::uint8_t crt_status();

  // ---- BIOS keyboard (INT 16h). Checking for a key lets the console take in
  // pending input first; a read waits until a keystroke arrives.
  bool key_check(bool enhanced, std::uint16_t& ax);  // 01h / 11h
  std::uint16_t key_read(bool enhanced);             // 00h / 10h
  std::uint8_t key_shift_flags();                    // 02h
  std::uint16_t key_extended_shift_flags();          // 12h
  BiosKeyboard& keyboard() { return keyboard_; }
  // Where every key source delivers its key events.
  DosKeyboard& dos_keyboard() { return dos_keyboard_; }
  const DosKeyboard& dos_keyboard() const { return dos_keyboard_; }

  // ---- Speaker and delay.
  void sound(unsigned hertz);
  void no_sound();
  void delay(unsigned milliseconds);

  // ---- Console operations; 1-based screen coordinates.
  void clear_window();  // blank the window in the text attribute, cursor to its corner
  void set_text_attribute(std::uint8_t attribute) { attribute_ = attribute; }
  TextInfo text_info() const;
  void set_window(int left, int top, int right, int bottom);  // impossible ones ignored
  void goto_xy(int x, int y);  // window-relative; outside the window ignored
  int where_x() const;         // window-relative
  int where_y() const;
  // 2 bytes per cell, row by row. False (nothing done) for an impossible rectangle.
  bool save_rect(int left, int top, int right, int bottom, std::uint8_t* buffer) const;
  bool restore_rect(int left, int top, int right, int bottom, const std::uint8_t* buffer);

  // ---- DOS services.
  // Standard output: teletype at the cursor (CR, LF as CR LF, BEL rings, BS,
  // tabs to every eighth column, the window scrolls at its bottom), in the
  // attribute already on the screen.
  void write_stdout(std::string_view text);
  // Key read without echo: an extended key gives 0, then its scan code.
  int read_key_no_echo();
  // Find-first: a regular file is found (attribute read-only when it cannot be
  // written, with the host's hidden and system marks, archive otherwise); a
  // directory, device, FIFO or socket is not. Through the host's file calls.
  bool find_first(const char* path, std::uint16_t attribute_mask, std::uint8_t& attribute);
  // Ends the program with the status; the console gives back what it took.
  // Runs the exit handlers first, the last added first.
  [[noreturn]] void exit(int status);
  // Exit handlers, as the run-time's atexit: what the program must put back
  // even when it ends from deep inside a call (a confirmed Ctrl-Break). The id
  // removes the handler once it is no longer wanted.
  int add_exit_handler(std::function<void()> handler);
  void remove_exit_handler(int id);
  // A line of the host's own (UTF-8), said on the normal screen under the rows
  // that a normal end leaves there.
  void set_closing_note(std::string line) { closing_note_ = std::move(line); }
  const std::string& closing_note() const { return closing_note_; }
  // What a normal end leaves on the host's normal screen, as DOS would: the
  // screen rows above the BIOS cursor, in code page 437, trailing blanks
  // (20h and 00h) left out.
  std::vector<std::string> rows_above_cursor() const;

  // A keystroke the host keeps for itself and never hands the program (a
  // browser's own tab keys), as a note of at most 32 columns for the key
  // information line; empty for a key that arrives. Asked each time: a host
  // may give its keys up later (a browser in full screen).
  virtual std::string host_key_note(KeyCode /*key*/) const { return {}; }

  // Shows the cells and cursor that changed since the last frame. The console
  // does it itself before every wait (a look for a key, a tone, the bell, a
  // delay, the exit), so what the program drew is in view whenever it waits.
  virtual void present() = 0;

 protected:
  // The backend's steps. Each but tone_off is called through yield(), the
  // frame presented first: no backend has to remember it.
  //
  // Take in input that is waiting; when block is set, wait until at least one
  // keystroke has reached the keyboard buffer. A console that never blocks
  // without reason sleeps briefly in this call when nothing is waiting.
  virtual void take_input(bool block) = 0;
  virtual void tone_on(unsigned /*hertz*/) {}
  virtual void tone_off() {}
  virtual void bell() {}
  virtual void wait_milliseconds(unsigned milliseconds) = 0;
  [[noreturn]] virtual void end_program(int status) = 0;

  std::array<std::uint8_t, screen_bytes> screen_{};
  BiosKeyboard keyboard_;
  DosKeyboard dos_keyboard_{keyboard_};

 private:
  // The frame presented, then the backend's step, in which the program may
  // wait.
  template <class... Step, class... Given>
  void yield(void (PcConsole::*step)(Step...), Given... given) {
    present();
    (this->*step)(given...);
  }
  void teletype(char c);
  std::uint8_t mode_ = 3;
  bool ega_ = true;
  std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
  int cursor_column_ = 0, cursor_row_ = 0;  // BIOS cursor, 0-based screen
  int window_left_ = 1, window_top_ = 1, window_right_ = screen_columns,
      window_bottom_ = screen_rows;
  std::uint8_t attribute_ = 0x07;
  bool retrace_ = false;
  int pending_scan_ = -1;  // second byte of an extended key read without echo
  std::vector<std::pair<int, std::function<void()>>> exit_handlers_;
  int next_exit_handler_ = 0;
  std::string closing_note_;
};

// The one active console; main() and the tests choose it. A console that is
// destroyed while active is active no more.
PcConsole& console();
void set_console(PcConsole& active);
