// End-to-end test harness: runs a built program in a pseudo-terminal, plays a
// configurable fake terminal towards it (which queries it answers, which
// keyboard modes it tracks) and reads the screen through libvterm.
//
//   PtyOptions options;
//   options.answers = FakeAnswers::kitty;
//   PtySession s({"qmnkeys-keyview"}, options);
//   ASSERT_TRUE(s.wait_for_text("Scan:")) << s.screen_text();
//   s.send("\x1b[57414u");
//   EXPECT_EQ(s.exit_status(), 0);
//
// Every wait has a deadline and pumps the program's output while it waits;
// nothing sleeps for a fixed time. Rows and columns are 1-based, as on the PC.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Which terminal queries the fake terminal answers.
enum class FakeAnswers {
  kitty,     // the kitty keyboard query (CSI ? u) and DA1 (CSI c)
  da1_only,  // DA1 only, like xterm or tmux
  none,      // nothing at all, like a terminal that ignores queries
};

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  // Added to (or replacing in) the environment of the program; LANG and
  // LC_ALL default to C.UTF-8, QMNKEYS_LAYOUT to us, unless given here.
  std::map<std::string, std::string> env;
  FakeAnswers answers = FakeAnswers::da1_only;
  // Whether the fake terminal decodes UTF-8; otherwise each byte is a
  // character, as in a Latin-1 terminal.
  bool utf8 = true;
  // How late the answers arrive, as over a slow link or from a terminal
  // still starting.
  std::chrono::milliseconds reply_delay{0};
  // Relative to QMN_BUILD_DIR unless it starts with '/'.
  std::string working_directory;
  // The stand-in shell ignores SIGHUP and passes none on (as under nohup), so
  // after hang_up() only the terminal itself tells the program.
  bool leader_ignores_hangup = false;
};

// One cell as libvterm shows it. Colours are palette indexes 0-15 (higher for
// the 256-colour palette), -1 for the terminal's default colour.
struct ScreenCell {
  std::string glyph;  // UTF-8; " " for an empty cell
  int fg = -1, bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false;
};

struct CursorState {
  int column = 1, row = 1;  // 1-based
  bool visible = true;
  bool blink = true;
  int shape = 1;  // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar
};

// Keyboard modes the program set in the fake terminal. All zero/false means
// the terminal is as it was before the program started.
struct KeyboardModes {
  // Pushed kitty flags, innermost last. As in kitty, the normal and the
  // alternate screen each have their own stack.
  std::vector<unsigned> kitty_stack;
  std::vector<unsigned> kitty_stack_alternate;
  int modify_other_keys = 0;        // CSI > 4 ; n m
  bool alt_sends_escape = false;    // CSI ? 1036 h
  int alt_sends_escape_saved = 0;   // CSI ? 1036 s without a matching r
  bool application_keypad = false;  // ESC =
  bool win32_input = false;         // CSI ? 9001 h
  bool operator==(const KeyboardModes&) const = default;
};
// For test messages: the modes that are set.
void PrintTo(const KeyboardModes& modes, std::ostream* out);

// How a program ended.
struct ExitStatus {
  bool exited = false;  // true: code is valid; false: died by signal (or timeout)
  int code = -1;
  int signal = 0;
  bool timed_out = false;
};

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds default_deadline{5000};

  // argv[0] is a program name in QMN_BUILD_DIR (or an absolute path). The
  // pty has the size and the environment of the options.
  explicit PtySession(std::vector<std::string> argv, PtyOptions options = {});
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // ---- Talking to the program.
  void send(std::string_view bytes);   // as the terminal would send typed keys
  void signal(int signo);              // to the program's process group
  void resize(int rows, int columns);  // TIOCSWINSZ + SIGWINCH, and libvterm
  void hang_up();                      // closes the terminal's side, as a closed window does

  // ---- Waiting; each pumps output until the condition holds or the deadline.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds deadline = default_deadline);
  bool wait_for_row(int row, std::string_view text,
                    std::chrono::milliseconds deadline = default_deadline);
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds deadline = default_deadline);
  // Pumps until no output arrived for quiet, or the deadline passed.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
              std::chrono::milliseconds deadline = default_deadline);
  // Waits for the program to end, pumping its output; reads what is left.
  ExitStatus wait_exit(std::chrono::milliseconds deadline = default_deadline);
  // Waits until the program has stopped itself (SIGTSTP, SIGSTOP) or, after
  // SIGCONT, until it runs again.
  bool wait_stopped(std::chrono::milliseconds deadline = default_deadline);
  bool wait_continued(std::chrono::milliseconds deadline = default_deadline);
  bool running() const { return !ended_; }

  // ---- The screen as the fake terminal shows it.
  std::string row_text(int row) const;  // trailing blanks removed
  std::string screen_text() const;      // all rows, one per line, for messages
  ScreenCell cell(int column, int row) const;
  CursorState cursor() const;
  bool alternate_screen() const { return alternate_screen_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // ---- The terminal itself.
  // Terminal settings of the pty (the program's terminal), read now.
  termios terminal_settings() const;
  // File status flags (O_NONBLOCK...) of the terminal the program shares
  // with the shell, read now.
  int file_status_flags() const;
  const termios& settings_at_start() const { return settings_at_start_; }
  const KeyboardModes& keyboard_modes() const { return modes_; }
  // Every byte the program wrote, from the start.
  const std::string& output() const { return output_; }
  // Number of kitty queries (CSI ? u) and DA1 queries (CSI c) seen.
  int kitty_queries() const { return kitty_queries_; }
  int da1_queries() const { return da1_queries_; }
  // Bytes typed or answered that the program never read; after it ended,
  // these reach the shell (which outlives the program, as a shell does).
  int unread_input_bytes() const;
  pid_t pid() const { return pid_; }
  // The program's resident size in KiB (VmRSS), -1 when it has gone.
  long resident_kib() const;
  // The times the program has gone to sleep and woken (voluntary context
  // switches), -1 when it has gone.
  long long wakeups() const;

 private:
  void pump(Clock::time_point until);  // waits for and takes one batch of events
  void read_status();
  void handle_output(std::string_view bytes);
  bool track_sequence(std::string_view sequence);  // true: the fake terminal took it
  std::vector<unsigned>& kitty_stack();            // the stack of the screen shown now
  void answer(std::string_view reply);
  void send_due_replies();

  struct VTermParts;
  std::unique_ptr<VTermParts> vt_;
  int master_ = -1, slave_ = -1;
  // The program runs in its own process group under a small session leader
  // (a stand-in for the shell), so that job control signals work; the leader
  // reports the program's state changes through status_fd_.
  pid_t leader_ = -1, pid_ = -1;
  int status_fd_ = -1;
  std::string status_buffer_;
  ExitStatus status_;
  bool ended_ = false, stopped_ = false;
  int continued_ = 0;
  int rows_, columns_;
  FakeAnswers answers_;
  std::chrono::milliseconds reply_delay_;
  std::vector<std::pair<Clock::time_point, std::string>> delayed_replies_;
  termios settings_at_start_{};
  KeyboardModes modes_;
  std::string output_;
  std::string partial_;  // an escape sequence cut between two reads
  int kitty_queries_ = 0, da1_queries_ = 0;
  bool alternate_screen_ = false;
  bool kitty_on_alternate_ = false;  // as the bytes are tracked, ahead of libvterm
  CursorState cursor_;

  friend struct PtySessionCallbacks;
};

// Terminal settings compared field by field (flags, control characters,
// speeds); returns "" when equal, else a description of the first difference.
std::string termios_difference(const termios& before, const termios& after);
