// Tests of the caller's connection on Windows: a Winsock socket (a loopback
// pair here, standing for the board's inherited socket and for the -P
// port), the socket handle handed over by DOOR32.SYS or -H within one
// process (Wine gives a child no usable inherited socket), and the standard
// handles as a pipe, as a script's local play has them.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "door/command_line.h"
#include "door/connection_calls.h"
#include "door/fd_transport.h"
#include "door/open_call.h"
#include "door/raw_terminal.h"
#include "tests/support/temp_dir.h"

namespace door {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listener on 127.0.0.1, the door's end connected to it as -P connects,
// and the board's end accepted.
struct LoopbackCall {
  LoopbackCall() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port = ntohs(address.sin_port);
    door = ConnectToLoopback(port, error);
    if (door >= 0) board = accept(listener, nullptr, nullptr);
  }
  ~LoopbackCall() {
    if (door >= 0) closesocket(static_cast<SOCKET>(door));
    if (board != INVALID_SOCKET) closesocket(board);
    if (listener != INVALID_SOCKET) closesocket(listener);
  }
  bool ready() const { return door >= 0 && board != INVALID_SOCKET; }
  // The door's end, handed over: the transport closes it from now on.
  int Hand() {
    const int fd = door;
    door = -1;
    return fd;
  }
  // The caller drops: a plain close (FIN), or a reset (RST), as a line
  // that is cut.
  void Drop(bool reset) {
    if (reset) {
      linger hard{1, 0};
      setsockopt(board, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    }
    closesocket(board);
    board = INVALID_SOCKET;
  }
  std::string Received() {
    char buffer[256];
    const int n = recv(board, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  SOCKET listener = INVALID_SOCKET;
  SOCKET board = INVALID_SOCKET;
  int port = 0;
  int door = -1;
  std::string error;
};

TEST(WindowsSocket, KeysArriveAndSilenceIsATimeOutOfItsLength) {
  LoopbackCall call;
  ASSERT_TRUE(call.ready()) << call.error;
  auto transport = FdTransport::Socket(call.Hand());
  ASSERT_EQ(send(call.board, "1\r", 2, 0), 2);
  std::string got;
  EXPECT_EQ(transport->Read(got, 2000), ReadStatus::kData);
  EXPECT_EQ(got, "1\r");
  // The idle limit and the time left rest on this wait.
  const auto start = Clock::now();
  EXPECT_EQ(transport->Read(got, 350), ReadStatus::kTimeout);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 340ms);
  EXPECT_LT(took, 1000ms);
  EXPECT_TRUE(transport->Write("screen\r\n"));
  EXPECT_EQ(call.Received(), "screen\r\n");
}

TEST(WindowsSocket, CallerWhoHangsUpIsGoneAtOnceAndWritesFail) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    LoopbackCall call;
    ASSERT_TRUE(call.ready()) << call.error;
    auto transport = FdTransport::Socket(call.Hand());
    call.Drop(reset);
    std::string got;
    const auto start = Clock::now();
    EXPECT_EQ(transport->Read(got, -1), ReadStatus::kClosed);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(got, "");
    // A closed peer answers the first send with a reset; the next fails.
    bool failed = false;
    for (int i = 0; i < 10 && !failed; ++i) {
      failed = !transport->Write("anyone there?\r\n");
      if (!failed) Sleep(50);
    }
    EXPECT_TRUE(failed);
  }
}

TEST(WindowsSocket, OnlyAnOpenSocketIsTakenForTheCallersHandle) {
  LoopbackCall call;
  ASSERT_TRUE(call.ready()) << call.error;
  EXPECT_TRUE(IsOpenSocket(call.door));
  EXPECT_FALSE(IsOpenSocket(-1));
  EXPECT_FALSE(IsOpenSocket(static_cast<int>(reinterpret_cast<std::intptr_t>(
      GetStdHandle(STD_ERROR_HANDLE)))));  // a handle, but no socket
  const int gone = call.Hand();
  closesocket(static_cast<SOCKET>(gone));
  EXPECT_FALSE(IsOpenSocket(gone));
}

TEST(WindowsSocket, PortNobodyServesIsRefusedWithWindowsOwnWords) {
  LoopbackCall call;
  ASSERT_TRUE(call.ready()) << call.error;
  closesocket(call.listener);
  call.listener = INVALID_SOCKET;
  std::string error;
  EXPECT_EQ(ConnectToLoopback(call.port, error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_NE(error.back(), '.');
}

// A board's DOOR32.SYS (comm type 2, line 2 the handle) or -H: the handle
// becomes the caller's telnet connection.
TEST(WindowsSocket, HandleFromTheDropFileOrTheCommandLineIsTheCaller) {
  for (const bool by_option : {false, true}) {
    SCOPED_TRACE(by_option ? "-H" : "DOOR32.SYS");
    testing_support::TempDir dir;
    LoopbackCall call;
    ASSERT_TRUE(call.ready()) << call.error;
    const std::string handle = std::to_string(call.door);
    dir.Write("DOOR32.SYS", "2\r\n" + (by_option ? std::string("-1") : handle) +
                                "\r\n38400\r\nBoard 1.0\r\n7\r\nJane Doe\r\nJane Doe\r\n20\r\n"
                                "30\r\n1\r\n3\r\n");
    std::vector<std::string> args{"-d", "DOOR32.SYS"};
    if (by_option) args.insert(args.end(), {"-H", handle});
    const CommandLine command = ParseCommandLine(args, 6);
    ASSERT_EQ(command.action, CommandLine::Action::kRun) << command.error;
    OpenedCall opened;
    OpenCall(command.options, opened);
    call.Hand();
    EXPECT_EQ(opened.settings.description, "DOOR32.SYS, socket " + handle);
    EXPECT_EQ(opened.warning, "");
    ASSERT_NE(opened.connection.caller, nullptr);
    // Through telnet: byte 255 doubled.
    EXPECT_TRUE(opened.connection.caller->Write("Hi \xFF\r\n"));
    EXPECT_EQ(call.Received(), "Hi \xFF\xFF\r\n");
  }
}

// Local play from a script: standard input a pipe.
TEST(WindowsPipe, ScriptedKeysArriveSilenceTimesOutAndItsEndEndsTheCall) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  const int in = _open_osfhandle(reinterpret_cast<std::intptr_t>(read_end), _O_RDONLY | _O_BINARY);
  ASSERT_GE(in, 0);
  auto transport = FdTransport::Stdio(in, -1);
  std::string got;
  const auto start = Clock::now();
  EXPECT_EQ(transport->Read(got, 300), ReadStatus::kTimeout);
  EXPECT_GE(Clock::now() - start, 290ms);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(write_end, "1\n\nx\n", 5, &written, nullptr));
  EXPECT_EQ(transport->Read(got, 1000), ReadStatus::kData);
  EXPECT_EQ(got, "1\n\nx\n");
  CloseHandle(write_end);
  EXPECT_EQ(transport->Read(got, -1), ReadStatus::kClosed);
  transport.reset();
  _close(in);
}

// The console is put in code page 437 by the door itself: a UTF-8 locale in
// the environment (Wine passes the Unix one on) changes nothing there.
TEST(WindowsConsole, ShowsCp437AndANameGivenInTheSystemsCodePageIsStoredInCp437) {
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  _putenv_s("LC_ALL", "en_US.UTF-8");
  EXPECT_FALSE(ConsoleTakesUtf8());
  _putenv_s("LC_ALL", kept.c_str());
  const wchar_t name[] = L"Jos\u00e9 M\u00fcller \u20ac";
  char given[64] = {};
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, name, -1, given, sizeof given, nullptr, nullptr), 0);
  EXPECT_EQ(ConsoleTextToCp437(given), "Jos\x82 M\x81ller ?");
}

}  // namespace
}  // namespace door
