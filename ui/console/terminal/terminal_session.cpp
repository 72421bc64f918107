#include "ui/console/terminal/terminal_session.h"

// Before curses.h and term.h, whose macros clash with the names in them.
#include "ui/console/key_source.h"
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
  utf8_locale_ = utf8_locale();
  screen_.setup(utf8_locale_);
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
  std::string query = keyboard_query;
  const char* cup = terminfo_string("cup");
  const bool probe = !utf8_locale_ && cup != nullptr;
  if (probe) {
    // Before DA1, so that its report is in before the negotiation ends. The
    // character lands on the alternate screen, which the first paint clears.
    query.insert(query.size() - std::strlen(da1_query),
                 std::string(tiparm(cup, utf8_probe_row - 1, 0)) + utf8_probe);
  }
  write_all(query);
  owed_.asked(monotonic_ms());
  std::vector<TermEvent> events;
  std::size_t seen = 0;
  input_.read_until(monotonic_ms() + answer_wait_limit_ms, events,
                    [&](const std::vector<TermEvent>& e) {
                      return da1_among(e, seen) || terminal_signals::quit_signal() != 0;
                    });
  Negotiation result = ::negotiate(events, probe);
  if (result.answered)
    owed_.answered();
  protocol_ = result.protocol;
  const char* term = std::getenv("TERM");
  input_.decoder().set_dialect(dialect_for(term ? term : "", result.da1_first_parameter));
  write_all(protocol_enter(protocol_));
  if (!utf8_locale_)
    take_utf8_answer(result.utf8);

  std::string restore = std::string(protocol_leave(protocol_)) + screen_.shape_reset();
  for (const char* name : {"sgr0", "cnorm", "rmcup"})
    if (const char* s = terminfo_string(name))
      restore += s;
  terminal_signals::set_crash_restore(restore);
  return result;
}

// The locale's character set is not UTF-8 (a bare system's default), yet
// nearly every terminal decodes it: where this one does, the glyphs go
// through the one UTF-8 locale every system has.
void TerminalSession::take_utf8_answer(Utf8Probe probe) {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const std::string locale =
      std::string("the locale \"") + (name ? name : "") + "\" is not UTF-8, and ";
  if (probe == Utf8Probe::utf8 && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    screen_.set_utf8(true);
    return;
  }
  if (probe == Utf8Probe::utf8)
    plain_glyphs_reason_ = locale + "this system has no C.UTF-8 locale to draw them with";
  else if (probe == Utf8Probe::not_utf8)
    plain_glyphs_reason_ = locale + "the terminal does not decode UTF-8";
  else
    plain_glyphs_reason_ = locale + "the terminal did not say whether it decodes UTF-8 " +
                           "(LANG=C.UTF-8 shows the PC's glyphs if it does)";
}

// Sends DA1 and discards input until every answer still owed has come: every
// byte the terminal meant for us is read before the shell reads again. An
// answer is waited for until owed_answer_limit_ms after its query; a terminal
// that has never answered gets silent_drain_ms for what may be in flight.
void TerminalSession::drain() {
  write_all(da1_query);
  owed_.asked(monotonic_ms());
  std::vector<TermEvent> events;
  for (long long left; owed_.owed() && (left = owed_.drain_deadline() - monotonic_ms()) > 0;) {
    if (terminal_signals::quit_signal() == SIGHUP)
      break;
    if (input_.wait(static_cast<int>(left)) || input_.decoder().pending())
      input_.read(events);
    for (const TermEvent& e : events)
      if (e.kind == TermEvent::device_attributes)
        owed_.answered();
    events.clear();  // typed now, too late to count
  }
}

void TerminalSession::leave(bool drain_input) {
  if (!active_)
    return;
  active_ = false;
  if (key_source_ != nullptr)
    key_source_->leave();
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
  if (key_source_ != nullptr && !key_source_->enter())
    key_source_ = nullptr;  // refused now: the decoder again
}

void TerminalSession::settings_again() {
  if (active_)
    reset_prog_mode();
}
