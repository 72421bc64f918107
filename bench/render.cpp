// Rendering benchmark: the terminal console against a naive console that
// repaints the whole screen on every change. Both run the same scenario in a
// pseudo-terminal (80 x 25, xterm-256color, UTF-8) and the parent, playing the
// terminal, counts the bytes of each frame; it also measures, from /proc, the
// CPU used and the wake-ups (voluntary context switches) at an idle key wait,
// and the time from a keystroke to the first byte of output.
//
//   build/bench_render            (prints a table; takes about 25 s)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/console/cp437.h"
#include "ui/console/pc_console.h"
#include "ui/console/terminal/term_decoder.h"
#include "ui/console/terminal/terminal_console.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr int side_fd = 3;  // the scenario reports "frame done" here
constexpr int bar_row = 6;
constexpr int list_top = 5, list_bottom = 19;
constexpr int latency_samples = 200;
constexpr int idle_seconds = 10;
// The naive console's sleep at a key wait with nothing to do.
constexpr int naive_poll_ms = 10;

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// ---- The naive console: raw mode, and the whole screen written whenever any
// cell changed. Same input path and poll() sleep as the terminal console.
class NaiveConsole : public PcConsole {
 public:
  NaiveConsole() {
    tcgetattr(0, &saved_);
    termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    write_all("\x1b[?1049h\x1b[H\x1b[2J");
  }
  void present() {
    if (drawn_ && shown_ == screen_)
      return;
    std::string out = "\x1b[H";
    int attribute = -1;
    for (int row = 0; row < screen_rows; ++row) {
      out += "\x1b[" + std::to_string(row + 1) + ";1H";
      for (int column = 0; column < screen_columns; ++column) {
        std::size_t i = static_cast<std::size_t>(row * screen_columns + column) * 2;
        if (screen_[i + 1] != attribute) {
          attribute = screen_[i + 1];
          static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          out += "\x1b[0;" + std::to_string(30 + ansi[attribute & 7]) + ";" +
                 std::to_string(40 + ansi[attribute >> 4 & 7]) + ((attribute & 8) ? ";1" : "") +
                 "m";
        }
        out += cp437_to_utf8(std::string(1, static_cast<char>(screen_[i])));
      }
    }
    write_all(out);
    shown_ = screen_;
    drawn_ = true;
  }

 protected:
  void take_input(bool block) override {
    present();
    do {
      pollfd fd{0, POLLIN, 0};
      if (keyboard().empty())
        ::poll(&fd, 1, block ? -1 : naive_poll_ms);
      char buffer[256];
      ssize_t n = ::read(0, buffer, sizeof buffer);
      std::vector<TermEvent> events;
      if (n > 0)
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
      for (const TermEvent& e : events)
        apply_term_event(e, dos_keyboard());
    } while (block && keyboard().empty());
  }
  void wait_milliseconds(unsigned milliseconds) override { usleep(milliseconds * 1000); }
  [[noreturn]] void end_program(int status) override {
    write_all("\x1b[?1049l");
    tcsetattr(0, TCSANOW, &saved_);
    std::_Exit(status);
  }

 private:
  static void write_all(const std::string& s) {
    for (std::size_t done = 0; done < s.size();) {
      ssize_t n = ::write(1, s.data() + done, s.size() - done);
      if (n <= 0)
        return;
      done += static_cast<std::size_t>(n);
    }
  }
  termios saved_{};
  TermDecoder decoder_;
  std::array<std::uint8_t, screen_bytes> shown_{};
  bool drawn_ = false;
};

void mark(char what) {
  (void)!::write(side_fd, &what, 1);
}

// A screen like the definition dialogue's: title, a list of rows with a bar,
// a key line.
void draw_dialogue() {
  scroll_region(0, 0, 1, 1, 80, 25, 0x07);
  print_at(1, 1, 0x0E, 80, ' ', "  Keyboard definition \xf9 Quillmarten");
  print_at(1, 3, 0x07, 80, '\xc4', "%s", "");
  for (int row = list_top; row <= list_bottom; ++row)
    print_at(1, row, row == bar_row ? 0x70 : 0x07, 80, ' ', " Command number %-2d  %-40s Ctl\xf9%c",
             row - list_top + 1, "moves the selection or runs a program", 'A' + row);
  print_at(1, 25, 0x07, 80, ' ', "Enter        Scan:28  (0x1c)   Ascii:13  (0x0d)");
}

// The scenario both consoles run; the parent drives it with keys.
[[noreturn]] void run_scenario(PcConsole& pc, const std::function<void()>& present) {
  set_console(pc);
  init_video();
  set_cursor_shape(0x20, 0);
  draw_dialogue();
  present();
  mark('F');
  KeyCode key = 0;
  std::uint16_t raw = 0;
  int count = 0, bar = bar_row, next_command = 16;
  for (;;) {
    while (!get_key(&key, &raw, 'E')) {
    }
    switch (low_byte(key)) {
      case 'b': {  // the bar moves one row down: two rows change attribute
        std::uint8_t* screen = pc.screen().data();
        for (int c = 0; c < screen_columns; ++c) {
          screen[((bar - 1) * screen_columns + c) * 2 + 1] = 0x07;
          screen[(bar * screen_columns + c) * 2 + 1] = 0x70;
        }
        ++bar;
        present();
        mark('B');
        break;
      }
      case 's':  // the list scrolls one line; its new bottom row is written
        scroll_region(0, 1, 1, list_top, 80, list_bottom, 0x07);
        print_at(1, list_bottom, 0x07, 80, ' ', " Command number %-2d  %-40s Alt\xf9%c",
                 next_command++, "a command that scrolled into view", 'Q');
        present();
        mark('S');
        break;
      case 'l':  // shown at the next key wait
        print_at(1, 25, 0x07, 80, ' ', "Key %d", ++count);
        break;
      case 'i':  // an idle key wait, measured by the parent; any key ends it
        mark('I');
        while (!get_key(&key, &raw, 'E')) {
        }
        mark('X');
        break;
      case 'q':
        pc.exit(0);
      default:
        break;
    }
  }
}

// ---- The parent: the terminal.
struct Child {
  pid_t pid;
  int master, side;
  std::string output;
};

// Pumps the child's output (answering DA1) until the side pipe has n bytes.
std::string wait_side(Child& child, std::size_t n, int timeout_ms = 20000) {
  std::string got;
  long long until = now_ns() + timeout_ms * 1000000LL;
  while (got.size() < n && now_ns() < until) {
    pollfd fds[2] = {{child.master, POLLIN, 0}, {child.side, POLLIN, 0}};
    ::poll(fds, 2, 100);
    char buffer[65536];
    if (fds[0].revents & POLLIN) {
      ssize_t r = ::read(child.master, buffer, sizeof buffer);
      if (r > 0) {
        std::string chunk(buffer, static_cast<std::size_t>(r));
        child.output += chunk;
        if (chunk.find("\x1b[c") != std::string::npos)
          (void)!::write(child.master, "\x1b[?62;22c", 9);
      }
    }
    if (fds[1].revents & POLLIN) {
      ssize_t r = ::read(child.side, buffer, n - got.size());
      if (r > 0)
        got.append(buffer, static_cast<std::size_t>(r));
    }
  }
  // What was written before the mark is already in the pty.
  for (;;) {
    pollfd fd{child.master, POLLIN, 0};
    if (::poll(&fd, 1, 5) <= 0)
      break;
    char buffer[65536];
    ssize_t r = ::read(child.master, buffer, sizeof buffer);
    if (r <= 0)
      break;
    child.output.append(buffer, static_cast<std::size_t>(r));
  }
  return got;
}

// Plays the terminal for ms milliseconds, taking whatever the child writes.
void idle_for(Child& child, int ms) {
  long long until = now_ns() + ms * 1000000LL;
  for (long long left; (left = until - now_ns()) > 0;) {
    pollfd fd{child.master, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left / 1000000 + 1)) <= 0)
      continue;
    char buffer[65536];
    ssize_t r = ::read(child.master, buffer, sizeof buffer);
    if (r > 0)
      child.output.append(buffer, static_cast<std::size_t>(r));
  }
}

Child start(bool naive) {
  int side[2];
  if (pipe(side) != 0)
    std::exit(1);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Child child{};
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    dup2(side[1], side_fd);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (naive) {
      static NaiveConsole pc;
      run_scenario(pc, [] { static_cast<NaiveConsole&>(console()).present(); });
    }
    TerminalConsole& pc = TerminalConsole::open_or_exit("bench_render");
    run_scenario(pc, [&pc] { pc.present(); });
  }
  close(side[1]);
  child.side = side[0];
  fcntl(child.master, F_SETFL, O_NONBLOCK);
  return child;
}

// CPU time (clock ticks) and voluntary context switches of a process so far.
struct ProcessCounts {
  long long cpu_ticks = 0, wakeups = 0;
};
ProcessCounts process_counts(pid_t pid) {
  ProcessCounts counts;
  std::string base = "/proc/" + std::to_string(pid);
  if (FILE* f = std::fopen((base + "/stat").c_str(), "r")) {
    char text[1024];
    std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    text[n] = 0;
    std::fclose(f);
    // Fields 14 and 15, utime and stime, counted after the command's ")".
    const char* p = std::strrchr(text, ')');
    long long utime = 0, stime = 0;
    if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime,
                         &stime) == 2)
      counts.cpu_ticks = utime + stime;
  }
  if (FILE* f = std::fopen((base + "/status").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      std::sscanf(line, "voluntary_ctxt_switches: %lld", &counts.wakeups);
    std::fclose(f);
  }
  return counts;
}

struct Figures {
  std::size_t first = 0, bar = 0, scroll = 0;
  double idle_cpu_percent = 0;
  long long idle_wakeups = 0;
  double latency_median_ms = 0, latency_max_ms = 0;
};

Figures measure(bool naive) {
  Child child = start(naive);
  Figures f;
  wait_side(child, 1);
  f.first = child.output.size();
  auto frame = [&](char key) {
    std::size_t before = child.output.size();
    (void)!::write(child.master, &key, 1);
    wait_side(child, 1);
    return child.output.size() - before;
  };
  f.bar = frame('b');
  f.scroll = frame('s');

  std::vector<double> samples;
  for (int i = 0; i < latency_samples; ++i) {
    std::size_t before = child.output.size();
    long long sent = now_ns();
    (void)!::write(child.master, "l", 1);
    pollfd fd{child.master, POLLIN, 0};
    while (child.output.size() == before && ::poll(&fd, 1, 1000) > 0) {
      char buffer[4096];
      ssize_t r = ::read(child.master, buffer, sizeof buffer);
      if (r > 0)
        child.output.append(buffer, static_cast<std::size_t>(r));
    }
    samples.push_back(static_cast<double>(now_ns() - sent) / 1e6);
    // Let the frame finish before the next key.
    while (::poll(&fd, 1, 2) > 0) {
      char buffer[4096];
      if (::read(child.master, buffer, sizeof buffer) <= 0)
        break;
    }
  }
  std::sort(samples.begin(), samples.end());
  f.latency_median_ms = samples[samples.size() / 2];
  f.latency_max_ms = samples.back();

  (void)!::write(child.master, "i", 1);
  wait_side(child, 1);
  // The key wait settles into its sleep, then is left alone.
  idle_for(child, 200);
  ProcessCounts before = process_counts(child.pid);
  idle_for(child, idle_seconds * 1000);
  ProcessCounts after = process_counts(child.pid);
  (void)!::write(child.master, "x", 1);
  wait_side(child, 1);
  f.idle_wakeups = after.wakeups - before.wakeups;
  f.idle_cpu_percent = static_cast<double>(after.cpu_ticks - before.cpu_ticks) /
                       static_cast<double>(sysconf(_SC_CLK_TCK)) / idle_seconds * 100.0;

  (void)!::write(child.master, "q", 1);
  wait_side(child, 0, 500);
  int status;
  waitpid(child.pid, &status, 0);
  close(child.master);
  close(child.side);
  return f;
}

// The least a renderer can send for the bar move: the changed glyphs, and per
// row one cursor move and one SGR.
std::size_t two_row_minimum() {
  std::size_t glyphs = 0;
  // Rows bar_row and bar_row + 1 of the scenario: plain ASCII but one ∙ each.
  glyphs = 2 * (80 + 2);
  std::size_t per_row = std::strlen("\x1b[6;1H") + std::strlen("\x1b[30;47m");
  return glyphs + 2 * per_row;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  Figures ours = measure(false);
  Figures naive = measure(true);
  std::size_t minimum = two_row_minimum();
  std::printf("render benchmark: 80x25 in a pty, TERM=xterm-256color, UTF-8\n");
  std::printf("%-34s %14s %14s %s\n", "", "terminal", "naive", "target");
  std::printf("%-34s %14zu %14zu\n", "first frame, bytes", ours.first, naive.first);
  std::printf("%-34s %14zu %14zu %s %zu (%.2fx)\n", "bar move (two rows), bytes", ours.bar,
              naive.bar, "<= 1.1x minimum", minimum,
              static_cast<double>(ours.bar) / static_cast<double>(minimum));
  std::printf("%-34s %14zu %14zu %s\n", "scroll rows 5-19 by one, bytes", ours.scroll, naive.scroll,
              "<= 300");
  std::printf("%-34s %13.3f%% %13.3f%% %s\n", "CPU at an idle key wait (10 s)",
              ours.idle_cpu_percent, naive.idle_cpu_percent, "<= 0.2%");
  std::printf("%-34s %14lld %14lld %s\n", "wake-ups at an idle key wait (10 s)", ours.idle_wakeups,
              naive.idle_wakeups, "0");
  std::printf("%-34s %11.3f ms %11.3f ms %s\n", "keystroke to output, median",
              ours.latency_median_ms, naive.latency_median_ms, "<= 2 ms");
  std::printf("%-34s %11.3f ms %11.3f ms\n", "keystroke to output, max", ours.latency_max_ms,
              naive.latency_max_ms);
  bool met = ours.bar * 10 <= minimum * 11 && ours.scroll <= 300 && ours.idle_cpu_percent <= 0.2 &&
             ours.idle_wakeups == 0 && ours.latency_median_ms <= 2.0;
  std::printf("targets %s\n", met ? "met" : "NOT met");
  return 0;
}
