// The Windows door as Windows boards run it, under Wine: the board stand-in
// (windows_board.exe) takes a telnet caller on a loopback port and starts
// tradewyn6.exe with the caller's socket inherited, its handle in
// DOOR32.SYS or on the command line; or a sysop's local logon with
// DOOR.SYS. A call with a purchase, a hang-up, the idle limit, two nodes
// at once and a door ended in the middle of a change.
// Runs when TRADEWYN_WINDOWS_BUILD names the Windows build (and WINEPREFIX
// a Wine prefix); scripts/windows.sh gives both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/door_board.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/windows/wine_board.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::array<const char*, 3> kDataFiles = {"stock.dat", "trduser.dat", "dayfile.dat"};
using FileSet = std::array<std::string, 3>;

FileSet ReadSet(const e2e::WorldCopy& world) {
  FileSet set;
  for (std::size_t i = 0; i < kDataFiles.size(); ++i) set[i] = world.Read(kDataFiles[i]);
  return set;
}

// The caller's row of trduser.dat, split at its commas; empty without one.
std::vector<std::string> Row(const e2e::WorldCopy& world, const std::string& name) {
  for (const std::string& row : world.Lines("trduser.dat"))
    if (row.rfind(name + ",", 0) == 0) return e2e::Fields(row);
  return {};
}

e2e::BoardSetup Callers(std::vector<std::string> aliases, std::vector<std::string> door_args = {}) {
  e2e::BoardSetup setup;
  setup.nodes = static_cast<int>(aliases.size());
  setup.aliases = std::move(aliases);
  setup.door_args = std::move(door_args);
  return setup;
}

class WindowsBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::WindowsBuild().empty())
      GTEST_SKIP() << "TRADEWYN_WINDOWS_BUILD names no Windows build (scripts/windows.sh gives it)";
  }
};

// A caller of the board: connected, greeted, the door started.
struct Caller {
  Caller(e2e::WineBoard& board, int node)
      : peer(e2e::TelnetPeer::Connect(board.port())) {
    started = board.Started(node);
    peer.Negotiate(251 /* WILL */, 31 /* NAWS */);
  }
  bool ToMenu(std::string* stuck) { return e2e::EnrolToMenu(peer, stuck); }
  // From the menu: the trading desk, 10 shares of stock 2, back at its prompt.
  bool BuyTen(bool confirm = true) {
    peer.Send("9\r");
    if (!peer.WaitFor("Press [ENTER] to continue...")) return false;
    peer.Send("\r");
    if (!peer.WaitFor("Your Choice:")) return false;
    peer.Send("1\r");
    if (!peer.WaitFor("Purchase which stock")) return false;
    peer.Send("2\r");
    if (!peer.WaitFor("How many stocks")) return false;
    if (!confirm) return true;
    peer.Send("10\r");
    if (!peer.WaitFor("Transaction completed...")) return false;
    peer.Send("\r");
    return peer.WaitFor("Your Choice:");
  }
  e2e::TelnetPeer peer;
  bool started = false;
};

void ExpectTenBought(const e2e::WorldCopy& world, const std::string& name) {
  const std::vector<std::string> row = Row(world, name);
  ASSERT_EQ(row.size(), 18u) << world.Read("trduser.dat");
  EXPECT_LT(std::stod(row[1]), 5000.0);
  EXPECT_EQ(row[2], "01-05-2027");
  EXPECT_EQ(row[4], "10");
}

class WindowsBoardDropKinds : public WindowsBoard,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowsBoardDropKinds, CallWithAPurchaseOverTheInheritedSocket) {
  e2e::WorldCopy world("small");
  e2e::BoardSetup setup;
  setup.drop = GetParam();
  setup.aliases = {"Jane Doe"};
  e2e::WineBoard board(world, setup);
  ASSERT_NE(board.port(), 0) << board.Transcript();
  Caller jane(board, 1);
  ASSERT_TRUE(jane.started) << board.Transcript();
  std::string stuck;
  ASSERT_TRUE(jane.ToMenu(&stuck)) << stuck << board.DoorErrors(1);
  EXPECT_TRUE(jane.peer.screen().Contains("TRADEWYN:  Main Menu"));
  ASSERT_TRUE(jane.BuyTen()) << jane.peer.screen().Text();
  jane.peer.Send("4\r");
  ASSERT_TRUE(jane.peer.WaitFor("Your choice:")) << jane.peer.screen().Text();
  jane.peer.Send("x\r");
  EXPECT_EQ(board.Exit(1), 0) << board.DoorErrors(1) << board.Transcript();
  ExpectTenBought(world, "Jane Doe");
  // Box characters reach the caller as CP437 bytes.
  EXPECT_NE(jane.peer.data().find("\xc4\xc4\xc4"), std::string::npos);
  const std::string log = world.Read("twy.log");
  EXPECT_NE(log.find("call start: Jane Doe (DOOR32.SYS, socket"), std::string::npos) << log;
  EXPECT_NE(log.find("call end: left normally"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(HandleInTheDropFileOrOnTheCommandLine, WindowsBoardDropKinds,
                         ::testing::Values("door32", "door32-h"));

TEST_F(WindowsBoard, HangUpEndsTheDoorAndKeepsThePurchase) {
  e2e::WorldCopy world("small");
  e2e::WineBoard board(world, Callers({"Jane Doe"}));
  ASSERT_NE(board.port(), 0) << board.Transcript();
  Caller jane(board, 1);
  std::string stuck;
  ASSERT_TRUE(jane.ToMenu(&stuck)) << stuck << board.DoorErrors(1);
  ASSERT_TRUE(jane.BuyTen()) << jane.peer.screen().Text();
  const auto hung_up = Clock::now();
  jane.peer.HangUp();
  EXPECT_NE(board.Exit(1, 5s), -1) << board.Transcript();
  const auto took = Clock::now() - hung_up;
  // A second on a board; Wine's process start-up and teardown on top.
  EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  ExpectTenBought(world, "Jane Doe");
  const std::string log = world.Read("twy.log");
  EXPECT_NE(log.find("call end: hung up"), std::string::npos) << log;
}

TEST_F(WindowsBoard, AnIdleCallerIsWarnedThenTheCallEnds) {
  e2e::WorldCopy world("small");
  e2e::WineBoard board(world, Callers({"Jane Doe"}, {"-t", "1"}));
  ASSERT_NE(board.port(), 0) << board.Transcript();
  Caller jane(board, 1);
  std::string stuck;
  ASSERT_TRUE(jane.ToMenu(&stuck)) << stuck << board.DoorErrors(1);
  const auto idle_from = Clock::now();
  ASSERT_TRUE(jane.peer.WaitFor("Are you still there?", 40s)) << jane.peer.screen().Text();
  const auto warned = Clock::now() - idle_from;
  EXPECT_GE(warned, 29s);
  EXPECT_EQ(board.Exit(1, 40s), 1) << board.DoorErrors(1) << board.Transcript();
  const auto ended = Clock::now() - idle_from;
  EXPECT_GE(ended, 59s);
  EXPECT_LT(ended, 63s);
  const std::string log = world.Read("twy.log");
  EXPECT_NE(log.find("call end: idle for 1 minute"), std::string::npos) << log;
}

TEST_F(WindowsBoard, TwoNodesAtOnceEachKeepItsChanges) {
  e2e::WorldCopy world("small");
  e2e::WineBoard board(world, Callers({"Jane Doe", "Ren Smith"}));
  ASSERT_NE(board.port(), 0) << board.Transcript();
  Caller jane(board, 1);
  Caller ren(board, 2);
  ASSERT_TRUE(jane.started && ren.started) << board.Transcript();
  std::string stuck;
  ASSERT_TRUE(jane.ToMenu(&stuck)) << stuck << board.DoorErrors(1);
  // Ren logs on while Jane sits at the menu, and both buy.
  ASSERT_TRUE(ren.ToMenu(&stuck)) << stuck << board.DoorErrors(2);
  ASSERT_TRUE(jane.BuyTen()) << jane.peer.screen().Text();
  ASSERT_TRUE(ren.BuyTen()) << ren.peer.screen().Text();
  ren.peer.Send("4\r");
  ASSERT_TRUE(ren.peer.WaitFor("Your choice:"));
  ren.peer.Send("3\r");  // the top investors: Jane among them
  ASSERT_TRUE(ren.peer.WaitFor("Top investors are..."));
  EXPECT_TRUE(ren.peer.WaitFor("Jane Doe")) << ren.peer.screen().Text();
  ren.peer.Send("\r");
  ASSERT_TRUE(ren.peer.WaitFor("Your choice:"));
  jane.peer.Send("4\r");
  ASSERT_TRUE(jane.peer.WaitFor("Your choice:"));
  for (Caller* c : {&jane, &ren}) c->peer.Send("x\r");
  EXPECT_EQ(board.Exit(1), 0) << board.DoorErrors(1);
  EXPECT_EQ(board.Exit(2), 0) << board.DoorErrors(2);
  ExpectTenBought(world, "Jane Doe");
  ExpectTenBought(world, "Ren Smith");
  // 10 of 4 from each; the stock's shares held are the players' sum.
  EXPECT_EQ(world.Lines("trduser.dat")[0], " 4 ");
  const std::string log = world.Read("twy.log");
  EXPECT_NE(log.find("Jane Doe"), std::string::npos);
  EXPECT_NE(log.find("Ren Smith"), std::string::npos);
}

// A local logon: DOOR.SYS with COM0:, the door on the board's own handles.
// With no keys at all it ends at the title, after the recovery of an
// unfinished change, writing nothing of its own.
e2e::Result LocalLogon(const e2e::WorldCopy& world, const std::string& keys,
                       const std::string& name = "Jane Doe") {
  return e2e::RunPiped(
      e2e::WineRun(world.path(), e2e::WindowsProgram("tests/windows_board.exe"),
                   {e2e::WinePath(e2e::WindowsProgram("tradewyn6.exe")), e2e::WinePath(world.path()),
                    "--drop", "doorsys", "--alias", name}),
      keys);
}

TEST_F(WindowsBoard, LocalLogonWithDoorSys) {
  e2e::WorldCopy world("small");
  const e2e::Result call = LocalLogon(world, "\r\r\r9\r\r1\r2\r10\r\r4\rx\r");
  EXPECT_EQ(call.status, 0) << call.output << call.errors;
  EXPECT_NE(call.output.find("Transaction completed..."), std::string::npos) << call.output;
  ExpectTenBought(world, "Jane Doe");
  const std::string log = world.Read("twy.log");
  EXPECT_NE(log.find("call start: Jane Doe (DOOR.SYS"), std::string::npos) << log;
}

// The door ended by the board (TerminateProcess) at moments spread over the
// purchase: the next run's recovery leaves the files as before the purchase
// or as after it, never a mix.
TEST_F(WindowsBoard, DoorEndedInTheMiddleOfAChangeLeavesTheOldSetOrTheNew) {
  // The sets before and after the purchase, from an uncut call.
  FileSet before, after;
  {
    e2e::WorldCopy world("small");
    e2e::WineBoard board(world, Callers({"Jane Doe"}));
    Caller jane(board, 1);
    std::string stuck;
    ASSERT_TRUE(jane.ToMenu(&stuck)) << stuck << board.DoorErrors(1);
    ASSERT_TRUE(jane.BuyTen(/*confirm=*/false));
    before = ReadSet(world);
    jane.peer.Send("10\r");
    ASSERT_TRUE(jane.peer.WaitFor("Transaction completed..."));
    after = ReadSet(world);
    ASSERT_NE(before, after);
  }
  std::mt19937 random(4711);
  std::uniform_int_distribution<int> moment(0, 60);
  int old_sets = 0, new_sets = 0;
  for (int round = 0; round < 8; ++round) {
    e2e::WorldCopy world("small");
    {
      e2e::WineBoard board(world, Callers({"Jane Doe"}));
      Caller jane(board, 1);
      std::string stuck;
      ASSERT_TRUE(jane.ToMenu(&stuck)) << stuck << board.DoorErrors(1);
      ASSERT_TRUE(jane.BuyTen(/*confirm=*/false));
      ASSERT_EQ(ReadSet(world), before);
      const int wait_ms = moment(random);
      jane.peer.Send("10\r");
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      board.Kill(1);
      EXPECT_NE(board.Exit(1), -1) << board.Transcript();
    }
    const e2e::Result next = LocalLogon(world, "");
    EXPECT_NE(next.status, -1) << next.errors;
    const FileSet now = ReadSet(world);
    if (now == before) ++old_sets;
    else if (now == after) ++new_sets;
    else ADD_FAILURE() << "round " << round << ": a mixed set\n" << now[0] << now[1] << now[2];
  }
  std::printf("door ended mid-purchase: %d old sets, %d new sets\n", old_sets, new_sets);
}

}  // namespace
