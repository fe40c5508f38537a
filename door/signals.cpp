// Signal handlers and the terminal restore they share with exit().
//
// These few values are global because signal handlers cannot reach the
// door link object; everything they touch is async-signal-safe.
#include "door/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace door {
namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_saved_fd = -1;
TerminalMode g_saved_termios;

void RestoreNow() {
  int fd = g_saved_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved_termios);
}

extern "C" void OnHangup(int sig) {
  if (g_hangup == 0) g_hangup = sig;
}

extern "C" void OnInterrupt(int sig) {
  RestoreNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void RestoreAtExit() { RestoreNow(); }

void Handle(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait must wake up and look
  sigaction(sig, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Handle(SIGHUP, OnHangup);
  Handle(SIGTERM, OnHangup);
  Handle(SIGINT, OnInterrupt);
  Handle(SIGQUIT, OnInterrupt);
  signal(SIGPIPE, SIG_IGN);
  std::atexit(RestoreAtExit);
}

bool HangupSeen() { return g_hangup != 0; }
int HangupSignal() { return g_hangup; }
void ClearHangup() { g_hangup = 0; }

void KeepTerminalForRestore(int fd, const TerminalMode& saved) {
  g_saved_fd = -1;
  g_saved_termios = saved;
  g_saved_fd = fd;
}

void RestoreTerminal() {
  RestoreNow();
  g_saved_fd = -1;
}

void PauseMillis(int ms) { poll(nullptr, 0, ms); }

}  // namespace door
