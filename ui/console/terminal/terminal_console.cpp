// The terminal console's life: taking over the terminal and giving it back on
// every way out, keyboard negotiation, the input loop with its poll() sleeps,
// and the signals.
#include "ui/console/terminal/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/console/terminal/term_decoder.h"
#include "ui/console/terminal/terminal_screen.h"

// terminfo's capability macros that clash with our names.
#undef bell
#undef columns
#undef lines

namespace {

// ---- Keyboard negotiation. The kitty query is answered before DA1 by a
// terminal that speaks the protocol; every other terminal answers DA1 only.
constexpr char keyboard_query[] = "\x1b[?u\x1b[c";
constexpr char da1_query[] = "\x1b[c";
// Flags 1|2|4|8|16: disambiguate, event types, alternate keys, all keys as
// escape codes, associated text. Without event types a modifier key reports
// its press but never its release, and its bit would stay set in the shift
// byte.
constexpr char kitty_enter[] = "\x1b[>31u";
constexpr char kitty_leave[] = "\x1b[<u";
// modifyOtherKeys 2, Alt as ESC prefix (saved first), keypad application
// mode, win32-input-mode; undone in reverse order.
constexpr char legacy_enter[] = "\x1b[>4;2m\x1b[?1036s\x1b[?1036h\x1b=\x1b[?9001h";
constexpr char legacy_leave[] = "\x1b[?9001l\x1b>\x1b[?1036r\x1b[>4m";

// ---- What the signal handlers share with the console. One terminal
// console per process.
volatile sig_atomic_t quit_signal = 0;  // SIGTERM or SIGHUP
volatile sig_atomic_t interrupted = 0;  // SIGINT: the Ctrl-Break keystroke
volatile sig_atomic_t suspend_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;

// Prepared for the crash handlers, which may only write and tcsetattr.
termios original_settings;
bool have_original = false;
char crash_restore[512];
std::size_t crash_restore_length = 0;

constexpr int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGCONT, SIGWINCH};
// Crashes, and every other signal whose default action ends the program: the
// terminal is given back, then the signal takes its course. One ignored when
// the program started (as a shell may ignore SIGQUIT) stays ignored.
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,
                                 SIGTRAP, SIGSYS,  SIGQUIT, SIGXCPU,   SIGXFSZ,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

void write_all(const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}
void write_all(const std::string& s) {
  write_all(s.data(), s.size());
}

// Written by the handlers so that a sleeping poll() wakes at once.
int wake_pipe[2] = {-1, -1};

void wake() {
  int saved = errno;
  if (wake_pipe[1] >= 0)
    (void)!::write(wake_pipe[1], "", 1);
  errno = saved;
}

extern "C" void on_signal(int signo) {
  wake();
  switch (signo) {
    case SIGTERM:
    case SIGHUP:
      quit_signal = signo;
      break;
    case SIGINT:
      interrupted = 1;
      break;
    case SIGTSTP:
      suspend_requested = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    case SIGWINCH:
      resized = 1;
      break;
    default:
      break;
  }
}

extern "C" void on_crash(int signo) {
  // Async-signal-safe only: the bytes were prepared at start.
  write_all(crash_restore, crash_restore_length);
  if (have_original)
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_settings);
  signal(signo, SIG_DFL);
  raise(signo);
}

void install_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_signal;
  action.sa_flags = 0;  // poll() comes back with EINTR
  for (int s : handled_signals)
    sigaction(s, &action, nullptr);
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = on_crash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : crash_signals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &crash, nullptr);
  }
}

void restore_default_handlers() {
  for (int s : handled_signals)
    signal(s, SIG_DFL);
  for (int s : crash_signals)
    signal(s, SIG_DFL);
}

long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

struct TerminalConsole::Impl {
  TerminalConsole& pc;
  TerminalScreen screen;
  TermDecoder decoder;
  SCREEN* curses = nullptr;
  bool active = false;  // the terminal is ours (raw, alternate screen, modes)
  bool too_small = false;
  bool has_alternate_screen = true;
  std::string enter_modes, leave_modes;
  std::vector<TermEvent> held;  // keystrokes that wait until the screen fits
  long long last_byte_ms = 0;
  long long last_activity_ms = 0;  // input read or screen changed

  explicit Impl(TerminalConsole& console) : pc(console) {}

  // Waits for input for at most timeout_ms (-1: until input or a signal).
  // True when input is waiting.
  bool wait_input(int timeout_ms) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0)
      return false;
    if (fds[1].revents & POLLIN) {
      char buffer[64];
      while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
      }
    }
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }

  // Reads what is waiting and decodes it into events. The descriptor stays
  // blocking (its open file is the shell's too), so it is read only when
  // poll() says so.
  void read_input(std::vector<TermEvent>& events) {
    char buffer[4096];
    for (pollfd fd{STDIN_FILENO, POLLIN, 0}; ::poll(&fd, 1, 0) > 0;) {
      ssize_t n = (fd.revents & POLLIN) ? ::read(STDIN_FILENO, buffer, sizeof buffer) : -1;
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        // End of file or an error: the terminal has gone. Ends the program
        // as a hangup does, rather than spinning on a descriptor that is
        // always readable.
        quit_signal = SIGHUP;
        break;
      }
      decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
      last_byte_ms = last_activity_ms = now_ms();
      if (static_cast<std::size_t>(n) < sizeof buffer)
        break;
    }
    if (decoder.pending()) {
      long long waited = now_ms() - last_byte_ms;
      if (waited >= esc_wait_ms)
        decoder.elapsed(static_cast<unsigned>(waited), events);
    }
  }

  int esc_timeout() const {
    if (!decoder.pending())
      return -1;
    long long left = static_cast<long long>(esc_wait_ms) - (now_ms() - last_byte_ms);
    return left < 0 ? 0 : static_cast<int>(left) + 1;
  }

  void apply(const TermEvent& event) { apply_term_event(event, pc.keyboard()); }

  // Keystrokes reach the keyboard only while the screen fits; Ctrl-C while it
  // does not ends the program at once.
  void deliver(std::vector<TermEvent>& events) {
    for (const TermEvent& e : events) {
      if (too_small) {
        if (e.kind == TermEvent::ctrl_break)
          leave_and_exit(1, false);
        if (e.kind == TermEvent::key || e.kind == TermEvent::shift_state)
          held.push_back(e);
      } else {
        apply(e);
      }
    }
    events.clear();
  }

  void check_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
      resizeterm(size.ws_row, size.ws_col);
    bool small = LINES < screen_rows || COLS < screen_columns;
    if (small)
      screen.draw_too_small(LINES, COLS);
    if (too_small && !small) {
      std::vector<TermEvent> waiting;
      waiting.swap(held);
      too_small = false;
      for (const TermEvent& e : waiting)
        apply(e);
    }
    too_small = small;
    clearok(curscr, TRUE);
    screen.invalidate();
    if (too_small)
      doupdate_now();
  }

  void doupdate_now() {
    wnoutrefresh(stdscr);
    doupdate();
  }

  // ncurses holds the switch to the alternate screen in its buffer until an
  // update. The keyboard modes are written straight to the terminal, and
  // kitty keeps one stack of them per screen: they must follow the switch,
  // so that the pop at exit, also made there, undoes the push.
  void enter_alternate_screen() { doupdate_now(); }

  void handle_signals() {
    if (quit_signal) {
      int signo = quit_signal;
      // The terminal is gone after a hangup: nothing to drain.
      leave(false, signo != SIGHUP);
      restore_default_handlers();
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signo);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      raise(signo);
      std::_Exit(128 + signo);
    }
    if (interrupted) {
      interrupted = 0;
      if (too_small)
        leave_and_exit(1, false);
      pc.keyboard().ctrl_break();
    }
    if (suspend_requested) {
      suspend_requested = 0;
      suspend();
    }
    if (continued) {
      // Stopped by someone else (SIGSTOP): the shell may have changed the
      // terminal meanwhile.
      continued = 0;
      if (active) {
        reset_prog_mode();
        check_size();
      }
    }
    if (resized) {
      resized = 0;
      check_size();
    }
  }

  void present() {
    if (!active || too_small)
      return;
    std::uint8_t start = 0, end = 0;
    pc.cursor_type(start, end);
    // Taller than half the cell (8 scan lines in colour, 14 in mode 7) is a block.
    int cell_height = pc.video_mode() == 7 ? 14 : 8;
    bool block = (end - (start & 0x1F) + 1) * 2 > cell_height;
    if (screen.draw(pc.screen(), pc.cursor_column(), pc.cursor_row(), pc.cursor_hidden(), block)) {
      last_activity_ms = now_ms();
      doupdate_now();
      write_all(screen.take_shape_sequence());
    }
  }

  // ---- Taking the terminal and giving it back.

  bool negotiate() {
    write_all(keyboard_query, sizeof keyboard_query - 1);
    std::vector<TermEvent> events, early;
    bool kitty = false, answered = false;
    long long deadline = now_ms() + query_wait_ms;
    while (!answered) {
      long long left = deadline - now_ms();
      if (left <= 0)
        break;
      if (!wait_input(static_cast<int>(left)))
        continue;
      read_input(events);
      for (const TermEvent& e : events) {
        if (e.kind == TermEvent::kitty_flags && !answered)
          kitty = true;
        else if (e.kind == TermEvent::device_attributes)
          answered = true;
        else
          early.push_back(e);  // typed before the program was up
      }
      events.clear();
    }
    deliver(early);
    return kitty;
  }

  // Sends a query and discards input until its answer, or drain_wait_ms.
  void drain() {
    write_all(da1_query, sizeof da1_query - 1);
    std::vector<TermEvent> events;
    long long deadline = now_ms() + drain_wait_ms;
    for (;;) {
      long long left = deadline - now_ms();
      if (left <= 0 || quit_signal == SIGHUP)
        return;
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0)
        continue;
      read_input(events);
      for (const TermEvent& e : events)
        if (e.kind == TermEvent::device_attributes)
          return;
      events.clear();
    }
  }

  void prepare_crash_restore() {
    std::string bytes = leave_modes + screen.shape_reset();
    const char* extra[] = {"sgr0", "cnorm", "rmcup"};
    for (const char* name : extra)
      if (const char* s = tigetstr(const_cast<char*>(name));
          s != nullptr && s != reinterpret_cast<char*>(-1))
        bytes += s;
    crash_restore_length = std::min(bytes.size(), sizeof crash_restore);
    std::memcpy(crash_restore, bytes.data(), crash_restore_length);
  }

  // Everything back as found: keyboard modes, input in flight, cursor,
  // screen, terminal settings.
  void leave(bool print_rows, bool drain_input) {
    if (!active)
      return;
    active = false;
    write_all(leave_modes);
    if (drain_input)
      drain();
    write_all(screen.shape_reset());
    curs_set(1);
    endwin();
    if (have_original)
      tcsetattr(STDIN_FILENO, TCSADRAIN, &original_settings);
    if (print_rows) {
      // What DOS would have left above the cursor, on the normal screen.
      if (!has_alternate_screen)
        write_all("\x1b[H\x1b[2J");
      write_all(screen.rows_as_text(pc.screen(), pc.cursor_row()));
    }
  }

  [[noreturn]] void leave_and_exit(int status, bool print_rows) {
    leave(print_rows, true);
    restore_default_handlers();
    std::fflush(stdout);
    std::_Exit(status);
  }

  void enter_again() {
    reset_prog_mode();
    enter_alternate_screen();
    write_all(enter_modes);
    check_size();
    present();
  }

  void suspend() {
    if (!active)
      return;
    leave(false, true);
    active = false;
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Here again after SIGCONT.
    continued = 0;
    install_handlers();
    active = true;
    enter_again();
  }
};

TerminalConsole::TerminalConsole() : impl_(std::make_unique<Impl>(*this)) {}

TerminalConsole::~TerminalConsole() {
  if (impl_ && impl_->active)
    impl_->leave(false, true);
}

std::unique_ptr<TerminalConsole> TerminalConsole::open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::setlocale(LC_CTYPE, "");
  int setup_error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setup_error) != OK) {
    const char* term = std::getenv("TERM");
    error = std::string("unknown terminal type \"") + (term ? term : "") + "\"";
    return nullptr;
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    error = "the terminal cannot place the cursor";
    return nullptr;
  }
  const char* smcup = tigetstr(const_cast<char*>("smcup"));
  bool alternate = smcup != nullptr && smcup != reinterpret_cast<char*>(-1) && *smcup;
  del_curterm(cur_term);

  std::unique_ptr<TerminalConsole> console(new TerminalConsole());
  Impl& impl = *console->impl_;
  impl.has_alternate_screen = alternate;
  have_original = tcgetattr(STDIN_FILENO, &original_settings) == 0;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = "no pipe for signals";
    return nullptr;
  }
  // Ours before ncurses looks, so that it installs none of its own.
  install_handlers();
  impl.curses = newterm(nullptr, stdout, stdin);
  if (impl.curses == nullptr) {
    restore_default_handlers();
    error = "the terminal could not be set up";
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  impl.screen.setup(utf8_locale());
  console->set_video_mode(impl.screen.colour() ? 3 : 7);
  console->set_ega_present(true);
  impl.active = true;
  impl.enter_alternate_screen();

  bool kitty = impl.negotiate();
  console->protocol_ = kitty ? KeyboardProtocol::kitty : KeyboardProtocol::legacy;
  impl.enter_modes = kitty ? kitty_enter : legacy_enter;
  impl.leave_modes = kitty ? kitty_leave : legacy_leave;
  write_all(impl.enter_modes);
  impl.prepare_crash_restore();
  impl.check_size();
  return console;
}

const char* TerminalConsole::protocol_name() const {
  return protocol_ == KeyboardProtocol::kitty ? "kitty keyboard protocol"
                                              : "legacy keys (modifyOtherKeys 2)";
}

void TerminalConsole::present() {
  impl_->present();
}

void TerminalConsole::take_input(bool block) {
  Impl& impl = *impl_;
  impl.present();
  impl.handle_signals();
  std::vector<TermEvent> events;
  // One poll() per turn of the program's key loop: it sleeps while nothing
  // waits and wakes at once on input or a signal.
  while (keyboard().empty()) {
    int timeout = impl.esc_timeout();
    int sleep = now_ms() - impl.last_activity_ms < quiet_after_ms ? idle_poll_ms : quiet_poll_ms;
    if (!block && (timeout < 0 || timeout > sleep))
      timeout = sleep;
    bool readable = impl.wait_input(timeout);
    impl.handle_signals();
    if (readable || impl.decoder.pending())
      impl.read_input(events);
    impl.deliver(events);
    if (!block)
      break;
  }
}

void TerminalConsole::tone_on(unsigned /*hertz*/) {
  impl_->present();
  beep();
}

void TerminalConsole::bell() {
  impl_->present();
  beep();
}

void TerminalConsole::wait_milliseconds(unsigned milliseconds) {
  Impl& impl = *impl_;
  impl.present();
  std::vector<TermEvent> events;
  long long until = now_ms() + milliseconds;
  for (long long left = milliseconds; left > 0; left = until - now_ms()) {
    int timeout = impl.esc_timeout();
    if (timeout < 0 || timeout > left)
      timeout = static_cast<int>(left);
    impl.wait_input(timeout);
    impl.handle_signals();
    impl.read_input(events);
    impl.deliver(events);
  }
}

void TerminalConsole::end_program(int status) {
  impl_->present();
  // A confirmed Ctrl-Break leaves no rows behind; every other end shows what
  // stands above the cursor, as DOS would have left it.
  impl_->leave_and_exit(status, status != 1);
}
