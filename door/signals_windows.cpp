// The console's control events on Windows (see signals.h), which stand for
// POSIX's signals there: the console closing, the user logging off or the
// system shutting down is the line dropping (SIGHUP); Ctrl-Break is the
// board ending the door (SIGTERM). Ctrl-C (a local player's) puts the
// console back and lets the program end as it normally would.
#include <windows.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "door/signals.h"

namespace door {
namespace {

#ifndef SIGHUP
constexpr int kHangup = 1;
#else
constexpr int kHangup = SIGHUP;
#endif

std::atomic<int> g_hangup{0};
std::atomic<bool> g_saved{false};
std::atomic<int> g_saved_fd{-1};
TerminalMode g_saved_mode;
// Set with a hangup, so that a pause ends at once.
HANDLE g_woken = nullptr;

void RestoreNow() {
  if (!g_saved) return;
  SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_saved_mode.input);
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), g_saved_mode.output);
  if (g_saved_mode.output_code_page) SetConsoleOutputCP(g_saved_mode.output_code_page);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RestoreNow();
      return FALSE;  // the default: the program ends
    case CTRL_BREAK_EVENT: {
      int none = 0;
      g_hangup.compare_exchange_strong(none, SIGTERM);
      break;
    }
    default: {  // closed, logged off, shut down
      int none = 0;
      g_hangup.compare_exchange_strong(none, kHangup);
      break;
    }
  }
  if (g_woken) SetEvent(g_woken);
  return TRUE;
}

void RestoreAtExit() { RestoreNow(); }

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_woken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
  std::atexit(RestoreAtExit);
}

bool HangupSeen() { return g_hangup != 0; }
int HangupSignal() { return g_hangup; }
void ClearHangup() {
  g_hangup = 0;
  if (g_woken) ResetEvent(g_woken);
}

void KeepTerminalForRestore(int fd, const TerminalMode& saved) {
  g_saved = false;
  g_saved_mode = saved;
  g_saved_fd = fd;
  g_saved = true;
}

void RestoreTerminal() {
  RestoreNow();
  g_saved = false;
  g_saved_fd = -1;
}

void PauseMillis(int ms) {
  if (ms <= 0) return;
  if (g_woken)
    WaitForSingleObject(g_woken, static_cast<DWORD>(ms));
  else
    Sleep(static_cast<DWORD>(ms));
}

}  // namespace door
