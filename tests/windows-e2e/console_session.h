// A program of ours run on this test's own Windows console: key records
// written into the console's input, the screen read back from the active
// buffer, the console's state compared before and after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A key as the console reports it: virtual key, scan code, character,
// control state.
struct ConsoleKey {
  std::uint16_t vk, scan;
  wchar_t ch;
  std::uint32_t state;
};

// What a program must give back.
struct ConsoleState {
  std::uint32_t input_mode, output_mode;
  int width, height;
  unsigned input_code_page, output_code_page;
  bool cursor_visible;
  bool operator==(const ConsoleState&) const = default;
};
std::string describe(const ConsoleState& state);

class ConsoleSession {
 public:
  // Copies the program into a new directory of its own (where it keeps
  // QMN.CFG) and starts it there on this console.
  // arguments: what follows the program's name on its command line.
  explicit ConsoleSession(const std::string& linux_program_path,
                          const std::wstring& arguments = L"");
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The console as this test set it up before the program started.
  const ConsoleState& state_at_start() const { return at_start_; }
  ConsoleState state_now() const;

  void press(const ConsoleKey& key);            // down, then up
  void send(const ConsoleKey& key, bool down);  // one record
  void type(const std::vector<ConsoleKey>& keys);
  // Row 1-25 of the active buffer as UTF-8, trailing blanks cut.
  std::string row_text(int row) const;
  std::string screen_text() const;
  bool wait_for_row(int row, const std::string& text, int timeout_ms = 10000) const;
  bool wait_for_text(const std::string& text, int timeout_ms = 10000) const;
  // The exit status, or -1 when the program is still running after the wait.
  int wait_exit(int timeout_ms = 10000);

  // The program's directory, as a Windows path.
  std::wstring directory() const { return directory_; }
  std::vector<std::uint8_t> read_file(const wchar_t* name) const;
  void write_file(const wchar_t* name, const std::vector<std::uint8_t>& bytes) const;
  void make_read_only(const wchar_t* name) const;

 private:
  void* input_ = nullptr;
  void* output_ = nullptr;  // the buffer active before the program
  void* process_ = nullptr;
  std::wstring directory_;
  ConsoleState at_start_{};
};

// Starts the program with no console at all; its exit status.
int run_without_console(const std::string& linux_program_path);

// Keys by name, as a US keyboard reports them.
namespace keys {
inline constexpr std::uint32_t enhanced = 0x100, left_ctrl = 0x08;
inline constexpr ConsoleKey enter{0x0D, 0x1C, L'\r', 0};
inline constexpr ConsoleKey pad_enter{0x0D, 0x1C, L'\r', enhanced};
inline constexpr ConsoleKey esc{0x1B, 0x01, 0x1B, 0};
inline constexpr ConsoleKey f1{0x70, 0x3B, 0, 0};
inline constexpr ConsoleKey f5{0x74, 0x3F, 0, 0};
inline constexpr ConsoleKey x{'X', 0x2D, L'x', 0};
inline constexpr ConsoleKey y{'Y', 0x15, L'y', 0};
inline constexpr ConsoleKey ctrl_c{'C', 0x2E, 0x03, left_ctrl};
inline constexpr ConsoleKey ctrl_break{0x03, 0x46, 0, left_ctrl | enhanced};
inline constexpr ConsoleKey ctrl_break_wine{0x03, 0x45, 0, left_ctrl};
}  // namespace keys
