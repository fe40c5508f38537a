// Raw input on the Windows console (see raw_terminal.h): no line input, no
// echo, and Ctrl-C as a key unless the player keeps it; output through the
// console's own ANSI processing, in code page 437, so that the screens'
// colours and CP437 drawing show as on a DOS board.
#include <windows.h>
#include <io.h>

#include <string>

#include "door/raw_terminal.h"
#include "door/signals.h"

namespace door {

bool RawTerminal::Enter(int fd, bool keep_signals) {
  if (fd_ >= 0) return true;
  const HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD input = 0, output = 0;
  if (!GetConsoleMode(in, &input)) return false;  // no console: a pipe or a file
  GetConsoleMode(out, &output);
  saved_.input = input;
  saved_.output = output;
  saved_.output_code_page = GetConsoleOutputCP();
  DWORD raw = input & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  if (!keep_signals) raw &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  if (!SetConsoleMode(in, raw)) return false;
  // Lines already end in CR LF; the console must not wrap them again.
  SetConsoleMode(out, output | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                          DISABLE_NEWLINE_AUTO_RETURN);
  SetConsoleOutputCP(437);
  fd_ = fd;
  KeepTerminalForRestore(fd, saved_);
  return true;
}

bool ConsoleTakesUtf8() { return false; }

// The command line comes in the system's ANSI code page (msvcrt's argv).
std::string ConsoleTextToCp437(const std::string& text) {
  if (text.empty()) return text;
  const int size = static_cast<int>(text.size());
  const int wide_size = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return text;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wide_size);
  const int out_size =
      WideCharToMultiByte(437, 0, wide.data(), wide_size, nullptr, 0, "?", nullptr);
  if (out_size <= 0) return text;
  std::string cp437(static_cast<std::size_t>(out_size), '\0');
  WideCharToMultiByte(437, 0, wide.data(), wide_size, cp437.data(), out_size, "?", nullptr);
  return cp437;
}

void WriteConsoleLine(const std::string& text) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  const std::string line = text + (GetConsoleMode(err, &mode) ? "\r\n" : "\n");
  DWORD written = 0;
  WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void RawTerminal::Restore() {
  if (fd_ < 0) return;
  RestoreTerminal();
  fd_ = -1;
}

}  // namespace door
