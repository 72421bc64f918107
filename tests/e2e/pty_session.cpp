// The pseudo-terminal harness: process set-up, the fake terminal's answers
// and mode tracking, and the libvterm screen.
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "ui/console/utf8.h"

#ifndef QMN_BUILD_DIR
#define QMN_BUILD_DIR "."
#endif

struct PtySession::VTermParts {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  ~VTermParts() {
    if (vt)
      vterm_free(vt);
  }
};

struct PtySessionCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* s = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        s->cursor_.visible = value->boolean;
        break;
      case VTERM_PROP_CURSORBLINK:
        s->cursor_.blink = value->boolean;
        break;
      case VTERM_PROP_CURSORSHAPE:
        s->cursor_.shape = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        s->alternate_screen_ = value->boolean;
        break;
      default:
        break;
    }
    return 1;
  }
  static int movecursor(VTermPos pos, VTermPos, int, void* user) {
    auto* s = static_cast<PtySession*>(user);
    s->cursor_.row = pos.row + 1;
    s->cursor_.column = pos.col + 1;
    return 1;
  }
};

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int colour_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&c))
    return c.indexed.idx;
  return -2;  // direct RGB colour; the programs under test do not use it
}

// The session leader: a stand-in for a job-control shell. Starts the program
// in its own foreground process group and reports what becomes of it.
[[noreturn]] void run_leader(int slave, int status_fd, const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, const std::string& dir,
                             bool ignore_hangup) {
  if (ignore_hangup)
    signal(SIGHUP, SIG_IGN);
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  int go[2];
  if (pipe(go) != 0)
    _exit(120);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    char c;
    close(go[1]);
    while (read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2)
      close(slave);
    close(status_fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0)
      _exit(121);
    std::vector<char*> args, envp;
    for (auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGHUP, SIG_DFL);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  setpgid(child, child);
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(slave, child);
  close(go[0]);
  close(go[1]);
  char line[32];
  int n = std::snprintf(line, sizeof line, "P%d\n", static_cast<int>(child));
  write_all(status_fd, std::string_view(line, static_cast<std::size_t>(n)));
  for (;;) {
    int st;
    pid_t r = waitpid(child, &st, WUNTRACED | WCONTINUED);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      _exit(122);
    if (WIFSTOPPED(st)) {
      n = std::snprintf(line, sizeof line, "S%d\n", WSTOPSIG(st));
    } else if (WIFCONTINUED(st)) {
      n = std::snprintf(line, sizeof line, "C\n");
    } else if (WIFEXITED(st)) {
      n = std::snprintf(line, sizeof line, "E%d\n", WEXITSTATUS(st));
    } else {
      n = std::snprintf(line, sizeof line, "K%d\n", WTERMSIG(st));
    }
    write_all(status_fd, std::string_view(line, static_cast<std::size_t>(n)));
    if (WIFEXITED(st) || WIFSIGNALED(st))
      break;
  }
  // A shell outlives the program, and so the terminal stays its own: what
  // reaches the terminal's input after the exit stays there, for the shell.
  for (;;)
    pause();
}

}  // namespace

PtySession::PtySession(std::vector<std::string> argv, PtyOptions options)
    : vt_(std::make_unique<VTermParts>()),
      rows_(options.rows),
      columns_(options.columns),
      answers_(options.answers),
      reply_delay_(options.reply_delay) {
  if (argv.empty())
    throw std::invalid_argument("no program");
  std::string build_dir = QMN_BUILD_DIR;
  if (argv[0].empty() || argv[0][0] != '/')
    argv[0] = build_dir + "/" + argv[0];
  std::string dir = options.working_directory;
  if (!dir.empty() && dir[0] != '/')
    dir = build_dir + "/" + dir;

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    fail("openpty");
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &settings_at_start_);

  std::map<std::string, std::string> env_map;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos)
      env_map[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env_map["TERM"] = options.term;
  env_map["LANG"] = "C.UTF-8";
  env_map["LC_ALL"] = "C.UTF-8";
  env_map.erase("COLUMNS");
  env_map.erase("LINES");
  env_map.erase("TMUX");
  // The fake terminal types US keys, whatever the desktop's keyboard layout.
  env_map["QMNKEYS_LAYOUT"] = "us";
  // Nor do the developer's own emulator settings count: a home without them.
  env_map["HOME"] = std::string(QMN_BUILD_DIR) + "/e2e-home";
  for (auto& [k, v] : options.env)
    env_map[k] = v;
  std::vector<std::string> env;
  for (auto& [k, v] : env_map)
    env.push_back(k + "=" + v);

  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0)
    fail("pipe");
  leader_ = fork();
  if (leader_ < 0)
    fail("fork");
  if (leader_ == 0) {
    close(master_);
    close(status_pipe[0]);
    fcntl(slave_, F_SETFD, 0);
    fcntl(status_pipe[1], F_SETFD, 0);
    run_leader(slave_, status_pipe[1], argv, env, dir, options.leader_ignores_hangup);
  }
  close(status_pipe[1]);
  status_fd_ = status_pipe[0];
  fcntl(status_fd_, F_SETFL, O_NONBLOCK);

  vt_->vt = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_->vt, options.utf8 ? 1 : 0);
  vt_->screen = vterm_obtain_screen(vt_->vt);
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = PtySessionCallbacks::movecursor,
      .settermprop = PtySessionCallbacks::settermprop,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(vt_->screen, &callbacks, this);
  vterm_screen_enable_altscreen(vt_->screen, 1);
  vterm_screen_reset(vt_->screen, 1);

  // The program's pid arrives first on the status pipe.
  wait_until([this] { return pid_ > 0 || ended_; });
}

PtySession::~PtySession() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
  }
  if (leader_ > 0) {
    // The stand-in shell outlives the program, as a shell does.
    kill(leader_, SIGKILL);
    int st;
    while (waitpid(leader_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  if (status_fd_ >= 0)
    close(status_fd_);
  if (master_ >= 0)
    close(master_);
  if (slave_ >= 0)
    close(slave_);
}

void PtySession::send(std::string_view bytes) {
  write_all(master_, bytes);
}

void PtySession::hang_up() {
  if (master_ >= 0)
    close(master_);
  master_ = -1;
}

void PtySession::signal(int signo) {
  if (pid_ > 0 && !ended_)
    kill(pid_, signo);
}

void PtySession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH at once, as when a terminal resizes its pty;
  // the fake terminal's own screen follows (its output is read later).
  ioctl(master_, TIOCSWINSZ, &size);
  vterm_set_size(vt_->vt, rows, columns);
}

void PtySession::read_status() {
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(status_fd_, buffer, sizeof buffer);
    if (n <= 0)
      break;
    status_buffer_.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t nl;
  while ((nl = status_buffer_.find('\n')) != std::string::npos) {
    std::string line = status_buffer_.substr(0, nl);
    status_buffer_.erase(0, nl + 1);
    int value = line.size() > 1 ? std::atoi(line.c_str() + 1) : 0;
    switch (line[0]) {
      case 'P':
        pid_ = value;
        break;
      case 'S':
        stopped_ = true;
        break;
      case 'C':
        stopped_ = false;
        ++continued_;
        break;
      case 'E':
        ended_ = true;
        status_.exited = true;
        status_.code = value;
        break;
      case 'K':
        ended_ = true;
        status_.exited = false;
        status_.signal = value;
        break;
      default:
        break;
    }
  }
}

void PtySession::pump(Clock::time_point until) {
  send_due_replies();
  if (!delayed_replies_.empty())
    until = std::min(until, delayed_replies_.front().first);
  auto now = Clock::now();
  int timeout =
      until > now
          ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count())
          : 0;
  pollfd fds[2] = {{master_, POLLIN, 0}, {status_fd_, POLLIN, 0}};
  if (::poll(fds, 2, timeout) <= 0)
    return;
  if (fds[0].revents & POLLIN) {
    char buffer[65536];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0)
      handle_output(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  // Status after output: output written before an exit is seen first.
  if (fds[1].revents & (POLLIN | POLLHUP))
    read_status();
}

// Keyboard-protocol sequences are the fake terminal's business: it answers or
// tracks them and passes the rest to libvterm.
void PtySession::handle_output(std::string_view bytes) {
  output_.append(bytes);
  std::string data = partial_ + std::string(bytes);
  partial_.clear();
  std::string pass;
  std::size_t i = 0;
  while (i < data.size()) {
    if (data[i] != '\x1b') {
      pass += data[i++];
      continue;
    }
    if (i + 1 >= data.size()) {
      partial_ = data.substr(i);
      break;
    }
    if (data[i + 1] != '[') {
      std::string_view seq(data.data() + i, 2);
      if (!track_sequence(seq))
        pass.append(seq);
      i += 2;
      continue;
    }
    std::size_t j = i + 2;
    while (j < data.size() && static_cast<unsigned char>(data[j]) >= 0x20 &&
           static_cast<unsigned char>(data[j]) < 0x40)
      ++j;
    if (j >= data.size()) {
      partial_ = data.substr(i);
      break;
    }
    std::string_view seq(data.data() + i, j + 1 - i);
    if (seq == "\x1b[6n" && !pass.empty()) {
      // The cursor report tells where the bytes before it left the cursor.
      vterm_input_write(vt_->vt, pass.data(), pass.size());
      pass.clear();
    }
    if (!track_sequence(seq))
      pass.append(seq);
    i = j + 1;
  }
  if (!pass.empty())
    vterm_input_write(vt_->vt, pass.data(), pass.size());
}

bool PtySession::track_sequence(std::string_view seq) {
  if (seq == "\x1b=") {
    modes_.application_keypad = true;
    return false;  // libvterm keeps its own keypad mode too
  }
  if (seq == "\x1b>") {
    modes_.application_keypad = false;
    return false;
  }
  if (seq.size() < 3 || seq[1] != '[')
    return false;
  char final = seq.back();
  std::string_view params = seq.substr(2, seq.size() - 3);
  char leader = params.empty() ? 0 : params[0];
  auto number_after = [&](std::size_t from, int fallback) {
    if (from >= params.size())
      return fallback;
    return std::atoi(std::string(params.substr(from)).c_str());
  };
  if (params == "?1049" || params == "?1047" || params == "?47") {
    if (final == 'h' || final == 'l')
      kitty_on_alternate_ = final == 'h';
    return false;  // libvterm switches the screen
  }
  if (final == 'u' && (leader == '?' || leader == '>' || leader == '<' || leader == '=')) {
    std::vector<unsigned>& stack = kitty_stack();
    if (leader == '?') {
      ++kitty_queries_;
      if (answers_ == FakeAnswers::kitty) {
        unsigned flags = stack.empty() ? 0 : stack.back();
        answer("\x1b[?" + std::to_string(flags) + "u");
      }
    } else if (answers_ == FakeAnswers::kitty) {
      if (leader == '>') {
        stack.push_back(static_cast<unsigned>(number_after(1, 0)));
      } else if (leader == '<') {
        for (int n = number_after(1, 1); n > 0 && !stack.empty(); --n)
          stack.pop_back();
      } else if (!stack.empty()) {
        stack.back() = static_cast<unsigned>(number_after(1, 0));
      }
    }
    return true;
  }
  if (final == 'c' && (params.empty() || params == "0")) {
    ++da1_queries_;
    if (answers_ != FakeAnswers::none)
      answer("\x1b[?62;22c");
    return true;
  }
  if (final == 'n' && params == "6") {
    if (answers_ != FakeAnswers::none) {
      VTermPos pos;
      vterm_state_get_cursorpos(vterm_obtain_state(vt_->vt), &pos);
      answer("\x1b[" + std::to_string(pos.row + 1) + ";" + std::to_string(pos.col + 1) + "R");
    }
    return true;
  }
  if (leader == '>' && (final == 'm' || final == 'n')) {
    if (params.substr(0, 2) == ">4") {
      auto semi = params.find(';');
      modes_.modify_other_keys =
          final == 'm' && semi != std::string_view::npos ? number_after(semi + 1, 0) : 0;
    }
    return true;
  }
  if (params == "?1036" || params == "?9001") {
    bool& mode = params == "?1036" ? modes_.alt_sends_escape : modes_.win32_input;
    if (final == 'h')
      mode = true;
    if (final == 'l')
      mode = false;
    if (params == "?1036" && final == 's')
      ++modes_.alt_sends_escape_saved;
    if (params == "?1036" && final == 'r' && modes_.alt_sends_escape_saved > 0) {
      --modes_.alt_sends_escape_saved;
      mode = false;  // the fake terminal's own setting is off
    }
    return true;
  }
  return false;
}

std::vector<unsigned>& PtySession::kitty_stack() {
  return kitty_on_alternate_ ? modes_.kitty_stack_alternate : modes_.kitty_stack;
}

void PtySession::answer(std::string_view reply) {
  if (reply_delay_.count() > 0)
    delayed_replies_.emplace_back(Clock::now() + reply_delay_, std::string(reply));
  else
    write_all(master_, reply);
}

void PtySession::send_due_replies() {
  auto now = Clock::now();
  while (!delayed_replies_.empty() && delayed_replies_.front().first <= now) {
    if (master_ >= 0)
      write_all(master_, delayed_replies_.front().second);
    delayed_replies_.erase(delayed_replies_.begin());
  }
}

namespace {
// A number from the process's /proc status, by its field name, -1 if none.
long long proc_status(pid_t pid, std::string_view field) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (f == nullptr)
    return -1;
  long long value = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    std::string_view text(line);
    if (text.starts_with(field) && text.size() > field.size() && text[field.size()] == ':')
      value = std::atoll(line + field.size() + 1);
  }
  std::fclose(f);
  return value;
}
}  // namespace

long PtySession::resident_kib() const {
  return static_cast<long>(proc_status(pid_, "VmRSS"));
}

long long PtySession::wakeups() const {
  return proc_status(pid_, "voluntary_ctxt_switches");
}

bool PtySession::wait_until(const std::function<bool()>& condition,
                            std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  for (;;) {
    if (condition())
      return true;
    if (Clock::now() >= until)
      return false;
    pump(std::min(until, Clock::now() + std::chrono::milliseconds(50)));
  }
}

bool PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

bool PtySession::wait_for_row(int row, std::string_view text, std::chrono::milliseconds deadline) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, deadline);
}

void PtySession::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  for (;;) {
    std::size_t before = output_.size();
    auto quiet_until = std::min(until, Clock::now() + quiet);
    while (Clock::now() < quiet_until && output_.size() == before)
      pump(quiet_until);
    if (output_.size() == before || Clock::now() >= until)
      return;
  }
}

ExitStatus PtySession::wait_exit(std::chrono::milliseconds deadline) {
  if (!wait_until([this] { return ended_; }, deadline)) {
    ExitStatus timeout;
    timeout.timed_out = true;
    return timeout;
  }
  // The program is gone: take what is still in the pty.
  auto until = Clock::now() + std::chrono::milliseconds(20);
  while (Clock::now() < until)
    pump(until);
  return status_;
}

bool PtySession::wait_stopped(std::chrono::milliseconds deadline) {
  return wait_until([this] { return stopped_ || ended_; }, deadline) && stopped_;
}

bool PtySession::wait_continued(std::chrono::milliseconds deadline) {
  int seen = continued_;
  if (!stopped_ && seen > 0)
    return true;
  return wait_until([&] { return continued_ > seen || (!stopped_ && seen > 0) || ended_; },
                    deadline) &&
         !ended_;
}

std::string PtySession::row_text(int row) const {
  std::string out;
  for (int c = 1; c <= columns_; ++c)
    out += cell(c, row).glyph;
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string PtySession::screen_text() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r)
    out += row_text(r) + "\n";
  return out;
}

ScreenCell PtySession::cell(int column, int row) const {
  ScreenCell out;
  VTermScreenCell c;
  if (!vterm_screen_get_cell(vt_->screen, VTermPos{row - 1, column - 1}, &c)) {
    out.glyph.assign(1, ' ');
    return out;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
    append_utf8(out.glyph, c.chars[i]);
  if (out.glyph.empty())
    out.glyph.assign(1, ' ');
  out.fg = colour_index(c.fg, true);
  out.bg = colour_index(c.bg, false);
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

CursorState PtySession::cursor() const {
  return cursor_;
}

termios PtySession::terminal_settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

int PtySession::file_status_flags() const {
  return fcntl(slave_, F_GETFL);
}

int PtySession::unread_input_bytes() const {
  // A canonical terminal counts only whole lines, and a reply has no line
  // end: the count is taken in non-canonical mode, and the settings put back.
  termios settings{};
  tcgetattr(slave_, &settings);
  const bool canonical = settings.c_lflag & ICANON;
  if (canonical) {
    termios raw = settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  int n = 0;
  ioctl(slave_, FIONREAD, &n);
  if (canonical)
    tcsetattr(slave_, TCSANOW, &settings);
  return n;
}

void PrintTo(const KeyboardModes& m, std::ostream* out) {
  auto stack = [&](const char* name, const std::vector<unsigned>& flags) {
    *out << name << " {";
    for (unsigned f : flags)
      *out << " " << f;
    *out << " }";
  };
  stack("kitty", m.kitty_stack);
  stack(", kitty on the alternate screen", m.kitty_stack_alternate);
  *out << ", modifyOtherKeys " << m.modify_other_keys << ", Alt sends ESC " << m.alt_sends_escape
       << " (saved " << m.alt_sends_escape_saved << "), keypad " << m.application_keypad
       << ", win32-input " << m.win32_input;
}

std::string termios_difference(const termios& a, const termios& b) {
  char text[160];
  auto flags = [&](const char* name, tcflag_t x, tcflag_t y) {
    if (x == y)
      return false;
    std::snprintf(text, sizeof text, "%s %#lo before, %#lo after", name,
                  static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    return true;
  };
  if (flags("c_iflag", a.c_iflag, b.c_iflag) || flags("c_oflag", a.c_oflag, b.c_oflag) ||
      flags("c_cflag", a.c_cflag, b.c_cflag) || flags("c_lflag", a.c_lflag, b.c_lflag))
    return text;
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) {
      std::snprintf(text, sizeof text, "c_cc[%d] %d before, %d after", i, a.c_cc[i], b.c_cc[i]);
      return text;
    }
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
    return "speed differs";
  return "";
}
