// Raw input mode for a terminal the door link reads from.
#include "door/raw_terminal.h"

#include <unistd.h>

#include <cerrno>

#include "door/charset.h"
#include "door/signals.h"

namespace door {

bool RawTerminal::Enter(int fd, bool keep_signals) {
  if (fd_ >= 0) return true;
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return false;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  if (!keep_signals) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  // Lines already end in CR LF: with output processing on, a terminal that
  // turns LF into CR LF would send CR CR LF.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  KeepTerminalForRestore(fd, saved_);
  return true;
}

bool ConsoleTakesUtf8() { return LocaleIsUtf8(); }

std::string ConsoleTextToCp437(const std::string& text) {
  if (!LocaleIsUtf8()) return text;
  InputDecoder decoder(Charset::kUtf8);
  std::string cp437;
  for (const char c : text) decoder.Feed(static_cast<unsigned char>(c), cp437);
  decoder.Finish(cp437);
  return cp437;
}

void WriteConsoleLine(const std::string& text) {
  const std::string line = text + (isatty(STDERR_FILENO) ? "\r\n" : "\n");
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void RawTerminal::Restore() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  RestoreTerminal();
  fd_ = -1;
}

}  // namespace door
