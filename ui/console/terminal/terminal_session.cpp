#include "ui/console/terminal/terminal_session.h"

// Before curses.h and term.h, whose macros clash with the names in them.
#include "ui/console/terminal/terminal_input.h"
#include "ui/console/terminal/terminal_screen.h"
#include "ui/console/terminal/terminal_signals.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

// terminfo's capability macros that clash with our names.
#undef columns
#undef lines

namespace {

using terminal_signals::write_all;

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// True once events, from index seen on, hold a DA1 reply.
bool da1_among(const std::vector<TermEvent>& events, std::size_t& seen) {
  for (; seen < events.size(); ++seen)
    if (events[seen].kind == TermEvent::device_attributes)
      return true;
  return false;
}

}  // namespace

bool TerminalSession::check(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  int setup_error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setup_error) != OK) {
    const char* term = std::getenv("TERM");
    error = std::string("unknown terminal type \"") + (term ? term : "") + "\"";
    return false;
  }
  if (terminfo_string("cup") == nullptr) {
    error = "the terminal cannot place the cursor";
    return false;
  }
  const char* smcup = terminfo_string("smcup");
  has_alternate_screen_ = smcup != nullptr && *smcup;
  del_curterm(cur_term);
  return true;
}

bool TerminalSession::open(std::string& error) {
  std::setlocale(LC_CTYPE, "");
  terminal_signals::save_terminal_settings();
  if (!terminal_signals::open_wake_pipe()) {
    error = "no pipe for signals";
    return false;
  }
  terminal_signals::install();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    terminal_signals::restore_defaults();
    error = "the terminal could not be set up";
    return false;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  screen_.setup(utf8_locale());
  active_ = true;
  return true;
}

// ncurses holds the switch to the alternate screen in its buffer until an
// update. The keyboard modes are written straight to the terminal, and kitty
// keeps one stack of them per screen: they must follow the switch, so that the
// pop at exit, also made there, undoes the push.
void TerminalSession::show_alternate_screen() {
  wnoutrefresh(stdscr);
  doupdate();
}

Negotiation TerminalSession::negotiate() {
  show_alternate_screen();
  write_all(keyboard_query);
  std::vector<TermEvent> events;
  std::size_t seen = 0;
  input_.read_until(monotonic_ms() + answer_wait_limit_ms, events,
                    [&](const std::vector<TermEvent>& e) {
                      return da1_among(e, seen) || terminal_signals::quit_signal() != 0;
                    });
  Negotiation result = ::negotiate(events);
  answers_ = result.answered;
  protocol_ = result.protocol;
  const char* term = std::getenv("TERM");
  input_.decoder().set_dialect(dialect_for(term ? term : "", result.da1_first_parameter));
  write_all(protocol_enter(protocol_));

  std::string restore = std::string(protocol_leave(protocol_)) + screen_.shape_reset();
  for (const char* name : {"sgr0", "cnorm", "rmcup"})
    if (const char* s = terminfo_string(name))
      restore += s;
  terminal_signals::set_crash_restore(restore);
  return result;
}

// Sends DA1 and discards input until its reply: every byte the terminal
// meant for us is read before the shell reads again. A terminal that never
// answered gets silent_drain_ms for what may be in flight.
void TerminalSession::drain() {
  write_all(da1_query);
  std::vector<TermEvent> events;
  std::size_t seen = 0;
  long long limit = answers_ ? answer_wait_limit_ms : silent_drain_ms;
  input_.read_until(monotonic_ms() + limit, events, [&](std::vector<TermEvent>& e) {
    if (terminal_signals::quit_signal() == SIGHUP || da1_among(e, seen))
      return true;
    e.clear();  // typed now, too late to count
    seen = 0;
    return false;
  });
}

void TerminalSession::leave(bool drain_input) {
  if (!active_)
    return;
  active_ = false;
  write_all(protocol_leave(protocol_));
  if (drain_input)
    drain();
  write_all(screen_.shape_reset());
  curs_set(1);
  endwin();
  if (const termios* settings = terminal_signals::saved_terminal_settings())
    tcsetattr(STDIN_FILENO, TCSADRAIN, settings);
}

void TerminalSession::suspend() {
  if (!active_)
    return;
  leave(true);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Here again after SIGCONT.
  terminal_signals::take_continued();
  terminal_signals::install();
  active_ = true;
  reset_prog_mode();
  show_alternate_screen();
  write_all(protocol_enter(protocol_));
}

void TerminalSession::settings_again() {
  if (active_)
    reset_prog_mode();
}
