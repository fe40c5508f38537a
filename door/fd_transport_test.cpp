// Tests of the descriptor transports where a terminal is on the other end:
// the console mirror that nobody reads, and the wait for the board's
// terminal before the door exits.
#include "door/fd_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace door {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the slave side for the door, the master for the board.
struct PseudoTerminal {
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PseudoTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  int master = -1;
  int slave = -1;
};

TEST(ConsoleMirror, TerminalThatNobodyReadsNeverHoldsTheCall) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  std::unique_ptr<Transport> mirror = OpenConsoleMirror(pty.slave);
  ASSERT_NE(mirror, nullptr);
  const std::string screen(4096, 'x');
  const auto start = Clock::now();
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(mirror->Write(screen));  // 1 MB, far past the buffer
  EXPECT_LT(Clock::now() - start, 1s);
  // The descriptor the process shares with the board stays as it was.
  EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
  char got[16];
  EXPECT_GT(read(pty.master, got, sizeof got), 0);  // what fitted did arrive
}

TEST(ConsoleMirror, ClosedTerminalEndsTheMirror) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  std::unique_ptr<Transport> mirror = OpenConsoleMirror(pty.slave);
  ASSERT_NE(mirror, nullptr);
  close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(mirror->Write("gone"));
}

TEST(Drain, PseudoTerminalIsHeldOpenForItsReaderWithinASecond) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  std::unique_ptr<FdTransport> out = FdTransport::Stdio(-1, pty.slave);
  ASSERT_TRUE(out->Write("Recording changes...\r\n"));
  const auto start = Clock::now();
  out->Drain();
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(FdTransport::kPseudoTerminalLingerMillis));
  EXPECT_LE(took, std::chrono::milliseconds(FdTransport::kDrainMillis + 100));
}

TEST(Drain, PipeIsNoTerminalAndIsNotWaitedFor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::unique_ptr<FdTransport> out = FdTransport::Stdio(-1, fds[1]);
  ASSERT_TRUE(out->Write("bye\n"));
  const auto start = Clock::now();
  out->Drain();
  EXPECT_LT(Clock::now() - start, 50ms);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace door
