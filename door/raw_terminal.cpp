// Raw input mode for a terminal the door link reads from.
#include "door/raw_terminal.h"

#include <unistd.h>

#include "door/signals.h"

namespace door {

bool RawTerminal::Enter(int fd, bool keep_signals) {
  if (fd_ >= 0) return true;
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return false;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  if (!keep_signals) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  KeepTerminalForRestore(fd, saved_);
  return true;
}

void RawTerminal::Restore() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  RestoreTerminal();
  fd_ = -1;
}

}  // namespace door
