// The terminal console: the session, the input pump and the screen joined to
// the PC console; the screen's size, the signals' effects, and the way out.
#include "ui/console/terminal/terminal_console.h"

#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/console/dos_layout.h"
#include "ui/console/key_source.h"
#include "ui/console/terminal/layout_input.h"
#include "ui/console/terminal/term_decoder.h"
#include "ui/console/terminal/terminal_input.h"
#include "ui/console/terminal/terminal_negotiation.h"
#include "ui/console/terminal/terminal_screen.h"
#include "ui/console/terminal/terminal_session.h"
#include "ui/console/terminal/terminal_signals.h"
#include "ui/console/terminal/xkb_layout.h"

// terminfo's capability macros that clash with our names.
#undef bell
#undef columns
#undef lines

using terminal_signals::write_all;

struct TerminalConsole::Impl {
  TerminalConsole& pc;
  TerminalScreen screen;
  TerminalInput input;
  TerminalSession session{screen, input};
  KeyboardLayout layout;
  std::unique_ptr<KeySource> key_source;  // the session reads keys through it while it has them
  std::string layout_warning;             // said at exit, where the user can read it
  // Smaller than the PC screen (one row short counts as fitting while a row
  // can be left out).
  bool too_small = false;
  bool one_row_short = false;
  bool no_row_to_leave_out = false;  // one row short, and every row shows something
  int quiet_looks = 0;               // looks for a key in a row that found none, nothing drawn

  explicit Impl(TerminalConsole& console) : pc(console) {}

  // The user cannot see the PC screen now.
  bool unseen() const { return too_small || no_row_to_leave_out; }

  void doupdate_now() {
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Keystrokes reach the keyboard only while the screen is seen: typed at a
  // notice, they would act blind on a screen the user never saw, so they are
  // dropped (shift states still count). Ctrl-C at the notice ends at once.
  void deliver(std::vector<TermEvent>& events) {
    for (const TermEvent& e : events) {
      if (!unseen())
        apply(e);
      else if (e.kind == TermEvent::ctrl_break)
        leave_and_exit(1, false);
      else if (e.kind == TermEvent::shift_state)
        apply_term_event(e, pc.dos_keyboard());
      else if (e.kind == TermEvent::win32_record)
        apply_win32_shift_state(e.record, pc.dos_keyboard());
      if (e.kind == TermEvent::device_attributes)
        session.terminal_answered();  // late, but it answers
    }
    events.clear();
  }

  // The kitty protocol reports each key's position; other terminals the
  // character, which the layout maps back to its key.
  void apply(const TermEvent& event) {
    apply_layout_event(event, session.protocol() == KeyboardProtocol::kitty, layout,
                       pc.dos_keyboard());
  }

  void check_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
      resizeterm(size.ws_row, size.ws_col);
    bool short_by_one = LINES == screen_rows - 1 && COLS >= screen_columns;
    bool small = (LINES < screen_rows || COLS < screen_columns) && !short_by_one;
    if (too_small && !small) {
      // What waits as the screen comes into view was typed at the notice
      // (a bounded amount: someone may be typing still).
      std::vector<TermEvent> events;
      for (int reads = 0; reads < 64 && !terminal_signals::quit_signal() && input.wait(0);
           ++reads) {
        if (read_key_source())
          continue;
        input.read(events);
        deliver(events);
      }
    }
    one_row_short = short_by_one;
    too_small = small;
    no_row_to_leave_out = false;
    clearok(curscr, TRUE);
    screen.invalidate();
    if (too_small) {
      screen.draw_too_small(LINES, COLS);
      doupdate_now();
    }
  }

  void present() {
    if (draw())
      quiet_looks = 0;
  }

  // True when something was drawn.
  bool draw() {
    if (!session.active() || too_small)
      return false;
    std::uint8_t start = 0, end = 0;
    pc.cursor_type(start, end);
    int omitted = -1;
    if (one_row_short) {
      omitted = screen.omissible_row(pc.screen(), pc.cursor_hidden() ? -1 : pc.cursor_row());
      if (omitted < 0) {
        if (!no_row_to_leave_out) {
          no_row_to_leave_out = true;
          screen.draw_too_small(LINES, COLS);
          doupdate_now();
          return true;
        }
        return false;
      }
      no_row_to_leave_out = false;
    }
    // Taller than half the cell (8 scan lines in colour, 14 in mode 7) is a block.
    int cell_height = pc.video_mode() == 7 ? 14 : 8;
    bool block = (end - (start & 0x1F) + 1) * 2 > cell_height;
    if (!screen.draw(pc.screen(), pc.cursor_column(), pc.cursor_row(), pc.cursor_hidden(), block,
                     omitted))
      return false;
    doupdate_now();
    write_all(screen.take_shape_sequence());
    return true;
  }

  void handle_signals() {
    if (int signo = terminal_signals::quit_signal()) {
      // The terminal is gone after a hangup: nothing to drain.
      terminal_signals::ignore_while_leaving();
      session.leave(signo != SIGHUP);
      if (signo != SIGHUP)
        say_layout_warning();
      terminal_signals::restore_defaults();
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signo);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      raise(signo);
      std::_Exit(128 + signo);
    }
    if (terminal_signals::take_interrupt()) {
      if (unseen())
        leave_and_exit(1, false);
      pc.dos_keyboard().ctrl_break();
    }
    if (terminal_signals::take_suspend() && session.active()) {
      session.suspend();
      check_size();
      present();
    }
    if (terminal_signals::take_continued() && session.active()) {
      // Stopped by someone else (SIGSTOP): the shell may have changed the
      // terminal meanwhile.
      session.settings_again();
      check_size();
    }
    if (terminal_signals::take_resized())
      check_size();
  }

  // Takes in what waits from the key source, when the session reads keys
  // through one; false when it reads the terminal's bytes.
  bool read_key_source() {
    KeySource* source = session.key_source();
    if (source == nullptr)
      return false;
    const KeySource::Read read = source->read(pc.dos_keyboard(), unseen());
    if (read.hangup)
      terminal_signals::set_quit_signal(SIGHUP);
    else if (read.ctrl_break && unseen())
      leave_and_exit(1, false);
    return true;
  }

  // Waits at most timeout_ms (-1: no limit) for input or a signal, then takes
  // in what came.
  void pump(int timeout_ms) {
    bool readable = input.wait(timeout_ms);
    handle_signals();
    if (session.key_source() != nullptr) {
      if (readable)
        read_key_source();
      return;
    }
    std::vector<TermEvent> events;
    if (readable || input.decoder().pending())
      input.read(events);
    deliver(events);
  }

  void say_layout_warning() const {
    if (!layout_warning.empty())
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, layout_warning.c_str());
  }

  [[noreturn]] void leave_and_exit(int status, bool print_rows) {
    // From here on nothing typed may end or stop the program: the status is
    // its own.
    terminal_signals::ignore_while_leaving();
    session.leave(true);
    if (print_rows) {
      // What DOS would have left above the cursor, on the normal screen.
      if (!session.has_alternate_screen())
        write_all("\x1b[H\x1b[2J");
      write_all(screen.rows_as_text(pc.rows_above_cursor()));
      if (!pc.closing_note().empty())
        write_all(pc.closing_note() + "\n");
    }
    if (const std::string& reason = session.plain_glyphs_reason(); !reason.empty())
      std::fprintf(stderr, "%s: plain glyphs: %s\n", program_invocation_short_name, reason.c_str());
    std::fflush(stdout);
    say_layout_warning();
    std::_Exit(status);
  }
};

TerminalConsole::TerminalConsole() : impl_(std::make_unique<Impl>(*this)) {}

// Destroyed only as the program ends (after main), so the way out is as
// quiet as an exit's.
TerminalConsole::~TerminalConsole() {
  if (impl_ && impl_->session.active()) {
    terminal_signals::ignore_while_leaving();
    impl_->session.leave(true);
  }
}

std::unique_ptr<TerminalConsole> TerminalConsole::open(const ConsoleOptions& options,
                                                       std::string& error) {
  std::unique_ptr<TerminalConsole> console(new TerminalConsole());
  Impl& impl = *console->impl_;
  // Without a terminal to run in, no layout is looked for: no X server is
  // asked, and the one reason told is that one.
  if (!impl.session.check(error))
    return nullptr;
  // Before the terminal is taken: Ctrl-C during the X server's wait still
  // ends the program at once, and a layout the user typed that cannot be
  // had ends it here, with nothing drawn.
  std::optional<KeyboardLayout> layout =
      choose_layout(options.layout, impl.layout_warning, xkb_name_for_dos(options.emulator_layout));
  if (!layout) {
    error = impl.layout_warning;
    return nullptr;
  }
  impl.layout = std::move(*layout);
  console->dos_keyboard().set_layout(dos_layout_for(impl.layout));
  if (!impl.session.open(error))
    return nullptr;
  console->set_video_mode(impl.screen.colour() ? 3 : 7);
  console->set_ega_present(true);
  Negotiation negotiated = impl.session.negotiate();
  impl.check_size();
  impl.deliver(negotiated.typed);  // typed before the program was up
  // Key codes only once the terminal's answers are in: they share its input.
  if (options.key_source != nullptr) {
    if (std::unique_ptr<KeySource> source = options.key_source(); source && source->enter()) {
      impl.key_source = std::move(source);
      impl.session.set_key_source(impl.key_source.get());
      terminal_signals::set_crash_hook(impl.key_source->signal_safe_leave());
    }
  }
  return console;
}

const char* TerminalConsole::protocol_name() const {
  if (const KeySource* source = impl_->session.key_source())
    return source->protocol_name();
  return ::protocol_name(impl_->session.protocol());
}

HostConsole::LayoutLine TerminalConsole::layout_line() const {
  const KeyboardLayout& layout = impl_->layout;
  const DosLayout* dos = dos_keyboard().layout();
  return {"Keyboard layout " + layout.name(),
          std::string("from ") + layout_source_name(layout.source()) +
              (dos ? "; DOS layout " + std::string(dos->name) : "")};
}

void TerminalConsole::present() {
  impl_->present();
}

void TerminalConsole::take_input(bool block) {
  Impl& impl = *impl_;
  // The console presented the frame before this look; what a signal taken
  // now changes (a resize, a resume) is drawn too, or the look below would
  // sleep with the screen undrawn.
  impl.handle_signals();
  impl.present();
  if (block) {
    impl.quiet_looks = 0;
    while (keyboard().empty()) {
      impl.pump(-1);
      impl.present();  // a resize or a resume while the read waits
    }
    return;
  }
  if (!keyboard().empty()) {
    impl.quiet_looks = 0;
    return;
  }
  // A repeated look with nothing new to see: sleep until something comes.
  impl.pump(impl.quiet_looks > 0 ? -1 : 0);
  impl.quiet_looks = keyboard().empty() ? impl.quiet_looks + 1 : 0;
}

// The terminal has no tone of a pitch: its bell stands for one.
void TerminalConsole::tone_on(unsigned /*hertz*/) {
  bell();
}

void TerminalConsole::bell() {
  impl_->quiet_looks = 0;
  beep();
}

void TerminalConsole::wait_milliseconds(unsigned milliseconds) {
  Impl& impl = *impl_;
  impl.quiet_looks = 0;
  long long until = monotonic_ms() + milliseconds;
  for (long long left = milliseconds; left > 0; left = until - monotonic_ms())
    impl.pump(static_cast<int>(left));
}

void TerminalConsole::end_program(int status) {
  // A confirmed Ctrl-Break leaves no rows behind; every other end shows what
  // stands above the cursor, as DOS would have left it.
  impl_->leave_and_exit(status, status != 1);
}
