#include "tests/windows-e2e/console_session.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "ui/console/host.h"

namespace {

// Only these modes are ours to choose at start; the program must put them back.
constexpr DWORD line_input_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr SHORT start_width = 100, start_height = 40;

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// A Linux path as wine's Z: drive shows it.
std::wstring windows_path(const std::string& linux_path) {
  std::wstring out = L"Z:";
  for (char c : linux_path)
    out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

// The exit status of a program started, or 99 when it runs on past 10 s.
int finish(const PROCESS_INFORMATION& info) {
  CloseHandle(info.hThread);
  DWORD code = 99;
  if (WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0)
    GetExitCodeProcess(info.hProcess, &code);
  else
    TerminateProcess(info.hProcess, 99);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

INPUT_RECORD key_record(const ConsoleKey& key, bool down) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = key.vk;
  r.Event.KeyEvent.wVirtualScanCode = key.scan;
  r.Event.KeyEvent.uChar.UnicodeChar = down ? key.ch : 0;
  r.Event.KeyEvent.dwControlKeyState = key.state;
  return r;
}

}  // namespace

std::string describe(const ConsoleState& s) {
  char text[160];
  std::snprintf(text, sizeof text,
                "input mode %04X, output mode %04X, buffer %dx%d, code pages %u/%u, cursor %s",
                static_cast<unsigned>(s.input_mode), static_cast<unsigned>(s.output_mode), s.width,
                s.height, s.input_code_page, s.output_code_page,
                s.cursor_visible ? "shown" : "hidden");
  return text;
}

ConsoleSession::ConsoleSession(const std::string& linux_program_path, const SessionSetup& setup)
    : config_folder_(setup.config_folder) {
  HANDLE input = open_console(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) {
    // Started from pipes: a console of our own (a window on the display).
    FreeConsole();
    AllocConsole();
    input = open_console(L"CONIN$");
  }
  const HANDLE output = open_console(L"CONOUT$");
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE)
    throw std::runtime_error("no console");
  input_ = input;
  output_ = output;
  // A console unlike the program's own: line input, a buffer larger than
  // 80 x 25, so that anything not given back shows.
  SetConsoleMode(input, line_input_mode);
  SMALL_RECT window{0, 0, 79, 24};
  SetConsoleWindowInfo(output, TRUE, &window);
  SetConsoleScreenBufferSize(output, COORD{start_width, start_height});
  FlushConsoleInputBuffer(input);
  if (setup.output_code_page != 0)
    SetConsoleOutputCP(setup.output_code_page);
  // Blank, the cursor home: what the program writes here is all there is.
  DWORD written = 0;
  FillConsoleOutputCharacterW(output, L' ', start_width * start_height, COORD{0, 0}, &written);
  SetConsoleCursorPosition(output, COORD{0, 0});
  at_start_ = state_now();

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  directory_ = std::wstring(temp) + L"qmnkeys-e2e-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(GetTickCount64()) + setup.folder_suffix;
  CreateDirectoryW(directory_.c_str(), nullptr);
  std::wstring config = L"QMN.CFG";
  if (!config_folder_.empty()) {
    CreateDirectoryW((directory_ + L"\\" + config_folder_).c_str(), nullptr);
    config = config_folder_ + L"\\QMN.CFG";
  }
  if (!setup.config.empty())
    write_file(config.c_str(), setup.config);
  const std::wstring source = windows_path(linux_program_path);
  const std::wstring program = directory_ + L"\\" + source.substr(source.rfind(L'\\') + 1);
  if (!CopyFileW(source.c_str(), program.c_str(), FALSE))
    throw std::runtime_error("cannot copy the program");

  // A bare name on the command line, as when found on the PATH, and started
  // elsewhere than its directory: the file must be found from the program's
  // own module.
  std::wstring command = program.substr(program.rfind(L'\\') + 1);
  if (!setup.arguments.empty())
    command += L" " + setup.arguments;
  if (!config_folder_.empty())
    command += L" \"" + directory_ + L"\\" + config_folder_ + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, temp,
                      &startup, &info))
    throw std::runtime_error("cannot start the program");
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

ConsoleSession::~ConsoleSession() {
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
      TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  const std::wstring in_folder = config_folder_.empty() ? L"" : config_folder_ + L"\\QMN.CFG";
  for (const std::wstring& name :
       {std::wstring(L"QMN.CFG"), std::wstring(L"qmnkeys.exe"),
        std::wstring(L"qmnkeys-keyview.exe"), std::wstring(L"qmnkeys-keylog.exe"), in_folder}) {
    if (name.empty())
      continue;
    const std::wstring path = directory_ + L"\\" + name;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  if (!config_folder_.empty())
    RemoveDirectoryW((directory_ + L"\\" + config_folder_).c_str());
  RemoveDirectoryW(directory_.c_str());
  CloseHandle(output_);
  CloseHandle(input_);
}

ConsoleState ConsoleSession::state_now() const {
  ConsoleState s{};
  DWORD mode = 0;
  GetConsoleMode(input_, &mode);
  s.input_mode = mode;
  GetConsoleMode(output_, &mode);
  s.output_mode = mode;
  // The buffer active now: the one found at start again, once the program
  // has ended.
  const HANDLE active = open_console(L"CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(active, &info);
  s.width = info.dwSize.X;
  s.height = info.dwSize.Y;
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(active, &cursor);
  s.cursor_visible = cursor.bVisible != 0;
  CloseHandle(active);
  s.input_code_page = GetConsoleCP();
  s.output_code_page = GetConsoleOutputCP();
  return s;
}

void ConsoleSession::press(const ConsoleKey& key) {
  INPUT_RECORD records[2] = {key_record(key, true), key_record(key, false)};
  DWORD written = 0;
  WriteConsoleInputW(input_, records, 2, &written);
}

void ConsoleSession::send(const ConsoleKey& key, bool down) {
  INPUT_RECORD record = key_record(key, down);
  DWORD written = 0;
  WriteConsoleInputW(input_, &record, 1, &written);
}

void ConsoleSession::type(const std::vector<ConsoleKey>& keys) {
  for (const ConsoleKey& key : keys)
    press(key);
}

std::string ConsoleSession::row_text(int row) const {
  const HANDLE active = open_console(L"CONOUT$");
  CHAR_INFO cells[80];
  SMALL_RECT area{0, static_cast<SHORT>(row - 1), 79, static_cast<SHORT>(row - 1)};
  const BOOL ok = ReadConsoleOutputW(active, cells, COORD{80, 1}, COORD{0, 0}, &area);
  CloseHandle(active);
  if (!ok)
    return {};
  std::wstring text;
  for (const CHAR_INFO& cell : cells)
    text += cell.Char.UnicodeChar;
  while (!text.empty() && (text.back() == L' ' || text.back() == 0))
    text.pop_back();
  return utf8_of(text);
}

std::string ConsoleSession::screen_text() const {
  std::string out = "\n";
  for (int row = 1; row <= 25; ++row)
    out += row_text(row) + "\n";
  return out;
}

bool ConsoleSession::wait_for_row(int row, const std::string& text, int timeout_ms) const {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  do {
    if (row_text(row).starts_with(text))
      return true;
    Sleep(20);
  } while (GetTickCount64() < until);
  return false;
}

bool ConsoleSession::wait_for_text(const std::string& text, int timeout_ms) const {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  do {
    for (int row = 1; row <= 25; ++row)
      if (row_text(row).find(text) != std::string::npos)
        return true;
    Sleep(20);
  } while (GetTickCount64() < until);
  return false;
}

int ConsoleSession::wait_exit(int timeout_ms) {
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

std::vector<std::uint8_t> ConsoleSession::read_file(const wchar_t* name) const {
  std::vector<std::uint8_t> bytes;
  FILE* file = _wfopen((directory_ + L"\\" + name).c_str(), L"rb");
  if (file == nullptr)
    return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF)
    bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return bytes;
}

void ConsoleSession::write_file(const wchar_t* name, const std::vector<std::uint8_t>& bytes) const {
  FILE* file = _wfopen((directory_ + L"\\" + name).c_str(), L"wb");
  if (file == nullptr)
    return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void ConsoleSession::make_read_only(const wchar_t* name) const {
  SetFileAttributesW((directory_ + L"\\" + name).c_str(), FILE_ATTRIBUTE_READONLY);
}

RanWithoutConsole run_without_console(const std::string& linux_program_path,
                                      const std::wstring& arguments) {
  std::wstring program = windows_path(linux_program_path);
  std::wstring command = L"qmnkeys.exe " + arguments;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0))
    return {-1, ""};
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS, nullptr, nullptr, &startup, &info);
  CloseHandle(write_end);
  RanWithoutConsole ran{-1, ""};
  if (started) {
    // One line fits in the pipe: the program ends before it is read.
    ran.status = finish(info);
    char buffer[512];
    for (DWORD got = 0; ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0;)
      ran.err.append(buffer, got);
  }
  CloseHandle(read_end);
  return ran;
}

Redirected run_redirected(const std::string& linux_program_path, const std::wstring& arguments) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring out_path =
      std::wstring(temp) + L"qmnkeys-e2e-out-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return {-1, {}};
  const std::wstring program = windows_path(linux_program_path);
  std::wstring command = program.substr(program.rfind(L'\\') + 1) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = file;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  Redirected ran{99, {}};
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, temp,
                     &startup, &info)) {
    ran.status = finish(info);
  }
  CloseHandle(file);
  FILE* written = _wfopen(out_path.c_str(), L"rb");
  if (written != nullptr) {
    for (int c; (c = std::fgetc(written)) != EOF;)
      ran.out += static_cast<char>(c);
    std::fclose(written);
  }
  DeleteFileW(out_path.c_str());
  return ran;
}
