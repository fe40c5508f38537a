// The door as boards run it: DOOR32.SYS with the caller's telnet socket
// inherited, a hang-up in the middle of the trading desk, revision 5 on a
// pseudo-terminal with its three drop files, a loopback port, an ASCII
// caller, two nodes at once, and refusals of bad command lines.
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/text.h"
#include "tests/e2e/door_board.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool HasRow(const e2e::WorldCopy& world, const std::string& prefix) {
  const std::vector<std::string> rows = world.Lines("trduser.dat");
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
}

// A caller connected to the board, the door started on the socket.
struct SocketCall {
  explicit SocketCall(const std::string& alias) : world("small") {
    client = std::make_unique<e2e::TelnetPeer>(e2e::TelnetPeer::Connect(listener.port()));
    board_fd = listener.Accept(/*inheritable=*/true);
    EXPECT_GE(board_fd, 0);
    // The board agrees echo and suppress-go-ahead before the door starts,
    // and takes the client's answers itself.
    const char will[] = {'\xff', '\xfb', 1, '\xff', '\xfb', 3};
    EXPECT_EQ(write(board_fd, will, sizeof will), static_cast<ssize_t>(sizeof will));
    client->Pump(1000);
    char answers[16];
    EXPECT_EQ(read(board_fd, answers, sizeof answers), 6);
    e2e::WriteDoor32Sys(world.path(), 2, board_fd, alias);
    run.program = e2e::kProgram6;
    run.args = {"-d", "door32.sys"};  // boards write either case
    run.dir = world.path();
    door = std::make_unique<e2e::DoorProcess>(run, board_fd, world.path());
    close(board_fd);  // the board keeps no copy here, so a hang-up is final
    client->Negotiate(TELNET_WILL, TELNET_TELOPT_NAWS);
  }

  // Title, logon and top investors, up to the main menu.
  void ToMainMenu() {
    ASSERT_TRUE(client->WaitFor("Press [ENTER] to continue...")) << client->screen().Text();
    client->Send(std::string("\r\0", 2));  // CR NUL
    ASSERT_TRUE(client->WaitFor("New user logon complete")) << client->screen().Text();
    client->Send("\r\n");
    ASSERT_TRUE(client->WaitFor("Top investors are...")) << client->screen().Text();
    client->Send("\r\n");
    ASSERT_TRUE(client->WaitFor("Your choice:")) << client->screen().Text();
  }

  e2e::Listener listener;
  e2e::WorldCopy world;
  e2e::Run run;
  std::unique_ptr<e2e::TelnetPeer> client;
  std::unique_ptr<e2e::DoorProcess> door;
  int board_fd = -1;
};

TEST(DoorBoard, Door32SysCallOverAnInheritedTelnetSocket) {
  SocketCall call("Jane Doe");
  call.ToMainMenu();
  EXPECT_TRUE(call.client->screen().Contains("TRADEWYN:  Main Menu"));
  EXPECT_TRUE(call.client->screen().Contains("[X] Exit from TRADEWYN"));
  call.client->Send("3\r\n");
  ASSERT_TRUE(call.client->WaitFor("Top investors are..."));
  EXPECT_TRUE(call.client->WaitFor("Jane Doe"));  // the rest may still be on its way
  call.client->Send("\r\n");
  ASSERT_TRUE(call.client->WaitFor("Your choice:"));
  call.client->Send("x\r\n");
  EXPECT_EQ(call.door->Wait(5s), 0) << call.door->Errors();
  EXPECT_TRUE(HasRow(call.world, "Jane Doe,5000,01-05-2027,"));

  // The door answered the window size and never opened a negotiation of
  // its own (the board had agreed echo already).
  const auto& options = call.client->received_options();
  EXPECT_NE(std::find(options.begin(), options.end(), "DO 31"), options.end());
  const std::string from_door = call.client->raw().substr(6);  // after the board's own
  for (std::size_t at = from_door.find('\xff'); at != std::string::npos;
       at = from_door.find('\xff', at + 2)) {
    const unsigned char command = static_cast<unsigned char>(from_door[at + 1]);
    if (command >= TELNET_WILL && command <= TELNET_DONT) {
      EXPECT_EQ(from_door.substr(at, 3), "\xff\xfd\x1f");  // only DO NAWS, an answer
    }
  }
  // Every screen byte is CP437, box characters included.
  EXPECT_NE(call.client->data().find("\xc4\xc4\xc4"), std::string::npos);
  const std::string log = call.world.Read("twy.log");
  EXPECT_NE(log.find("call start: Jane Doe (DOOR32.SYS, socket"), std::string::npos) << log;
  EXPECT_NE(log.find("call end: left normally"), std::string::npos) << log;
}

TEST(DoorBoard, HangingUpAtTheTradingDeskEndsWithinASecondAndKeepsTheTrade) {
  SocketCall call("Jane Doe");
  call.ToMainMenu();
  call.client->Send("9\r\n");
  ASSERT_TRUE(call.client->WaitFor("Press [ENTER] to continue..."));  // the position
  call.client->Send("\r\n");
  ASSERT_TRUE(call.client->WaitFor("Your Choice:"));
  call.client->Send("1\r\n");
  ASSERT_TRUE(call.client->WaitFor("Purchase which stock"));
  call.client->Send("2\r\n");
  ASSERT_TRUE(call.client->WaitFor("How many stocks"));
  call.client->Send("10\r\n");
  ASSERT_TRUE(call.client->WaitFor("Transaction completed..."));
  call.client->Send("\r\n");
  ASSERT_TRUE(call.client->WaitFor("Your Choice:"));

  const auto hung_up = Clock::now();
  call.client->HangUp();
  const int status = call.door->Wait(5s);
  const auto took = Clock::now() - hung_up;
  EXPECT_NE(status, -1);
  EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();

  // 10 shares of Bravo Rail bought, and paid for.
  const std::vector<std::string> rows = call.world.Lines("trduser.dat");
  auto jane = std::find_if(rows.begin(), rows.end(),
                           [](const std::string& r) { return r.rfind("Jane Doe,", 0) == 0; });
  ASSERT_NE(jane, rows.end()) << call.world.Read("trduser.dat");
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    std::size_t comma = jane->find(',', start);
    fields.push_back(jane->substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ASSERT_EQ(fields.size(), 18u);
  EXPECT_LT(std::stod(fields[1]), 5000.0);
  EXPECT_EQ(fields[2], "01-05-2027");
  EXPECT_EQ(fields[4], "10");
  const std::vector<std::string> stocks = call.world.Lines("stock.dat");
  ASSERT_EQ(stocks.size(), 15u);
  EXPECT_EQ(stocks[1].rfind("Bravo Rail,BRV,10000,10,", 0), 0u) << stocks[1];
  // An ordinary end: one calm line in the log, nothing on standard error.
  const std::string log = call.world.Read("twy.log");
  EXPECT_NE(log.find("call end: hung up"), std::string::npos) << log;
  EXPECT_EQ(log.find("failure"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_EQ(call.door->Errors(), "");
}

// Revision 5 on a pseudo-terminal, as a board with standard I/O doors runs it.
struct DropCase {
  const char* file;
  void (*write)(const std::filesystem::path&);
  const char* player;
};

TEST(DoorBoard, Revision5ServesEachOfItsDropFilesOnAPseudoTerminal) {
  const DropCase cases[] = {
      {"DOOR.SYS", [](const std::filesystem::path& d) { e2e::WriteDoorSys(d, "Ann Lee"); },
       "Ann Lee"},
      {"DORINFO1.DEF", [](const std::filesystem::path& d) { e2e::WriteDorinfo(d, 1, "Ben", "Ray"); },
       "Ben Ray"},
      {"chain.txt", [](const std::filesystem::path& d) { e2e::WriteChainTxt(d, "Cy Dee"); },
       "Cy Dee"},
      // As WWIV writes them.
      {"DORINFO1.DEF",
       [](const std::filesystem::path& d) { e2e::WriteDorinfo(d, 1, "Di", "Fox", 12); },
       "Di Fox"},
      {"CHAIN.TXT", [](const std::filesystem::path& d) { e2e::WriteChainTxt(d, "Ed Gee", true); },
       "Ed Gee"},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.file);
    e2e::WorldCopy world("small");
    c.write(world.path());
    e2e::Run run = e2e::RunIn(world, {"-d", c.file}, e2e::kProgram5);
    e2e::PtySession session(run);
    ASSERT_TRUE(session.WaitFor("Press [ENTER] to continue...")) << session.screen().Text();
    session.Send("\r");
    ASSERT_TRUE(session.WaitFor("New user logon complete"));
    session.Send("\r");
    ASSERT_TRUE(session.WaitFor("Top investors are..."));
    EXPECT_TRUE(session.WaitFor(c.player));  // the rest may still be on its way
    session.Send("\r");
    ASSERT_TRUE(session.WaitFor("Your choice:"));
    session.Send("x\r");
    EXPECT_EQ(session.Wait(5s), 0);
    EXPECT_TRUE(HasRow(world, std::string(c.player) + ",5000,"));
    // One CR per line end: the terminal adds none of its own.
    EXPECT_NE(session.output().find("\r\n"), std::string::npos);
    EXPECT_EQ(session.output().find("\r\r\n"), std::string::npos);
  }
}

TEST(DoorBoard, Revision5HangUpOnThePseudoTerminalEndsTheRun) {
  e2e::WorldCopy world("small");
  e2e::WriteDoorSys(world.path(), "Ann Lee");
  e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"}, e2e::kProgram5);
  e2e::PtySession session(run);
  ASSERT_TRUE(session.WaitFor("Press [ENTER] to continue..."));
  const auto hung_up = Clock::now();
  session.HangUp();
  EXPECT_NE(session.Wait(5s), -1);
  EXPECT_LT(Clock::now() - hung_up, 1s);
  EXPECT_EQ(world.Read("trduser.dat"), e2e::WorldCopy("small").Read("trduser.dat"));
}

// WWIV's STDIO mode: the board stops reading the terminal when the door
// exits, so the door waits until the board has taken its last lines.
TEST(DoorBoard, LastLinesReachABoardThatStopsReadingAtTheDoorsExit) {
  struct Case {
    const char* what;
    std::string name;
    std::string keys;  // typed once the title shows; empty: none
    const char* last_words;
    int status;
  } cases[] = {
      {"leaving through the menu", "Ann Lee", "\r\r\rx\r", "Recording changes...\r\n", 0},
      {"a name refused", std::string(45, 'A'), "", "Tradewyn: 45 characters, 40 at most.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::WorldCopy world("small");
    e2e::WriteDoorSys(world.path(), c.name);
    e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"}, e2e::kProgram5);
    e2e::PtySession session(run);
    if (!c.keys.empty()) {
      ASSERT_TRUE(session.WaitFor("Press [ENTER] to continue...")) << session.screen().Text();
      session.Send(c.keys);
    }
    EXPECT_EQ(session.WaitReadingEvery(100ms), c.status);
    const std::string& out = session.output();
    EXPECT_NE(out.find(c.last_words), std::string::npos) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  }
}

// Out of time: the goodbye is the last thing on the caller's terminal (no
// failure lines, no "Recording changes..."), and the log says why.
TEST(DoorBoard, TimeUpEndsCalmlyWithTheGoodbyeLast) {
  e2e::WorldCopy world("small");
  e2e::WriteDoorSys(world.path(), "Ann Lee", "GR", 3);
  e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"}, e2e::kProgram5);
  e2e::PtySession session(run);
  ASSERT_TRUE(session.WaitFor("Press [ENTER] to continue...")) << session.screen().Text();
  EXPECT_EQ(session.WaitReadingEvery(100ms, 10s), 1);
  const std::string& out = session.output();
  const std::string goodbye = "Your time is up for this call. Goodbye!";
  const std::size_t at = out.rfind(goodbye);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find_first_not_of("\r\n", at + goodbye.size()), std::string::npos)
      << out.substr(at);
  const std::string log = world.Read("twy.log");
  EXPECT_NE(log.find("call end: time used up"), std::string::npos) << log;
  EXPECT_EQ(log.find("failure"), std::string::npos) << log;
}

TEST(DoorBoard, Revision6ConnectsToTheBoardsLoopbackPort) {
  e2e::WorldCopy world("small");
  e2e::Listener board;
  e2e::WriteDoor32Sys(world.path(), 2, -1, "Dee Dee");  // no socket handed over
  e2e::Run run =
      e2e::RunIn(world, {"-d", "DOOR32.SYS", "-P", std::to_string(board.port())}, e2e::kProgram6);
  e2e::DoorProcess door(run, -1, world.path());
  const int fd = board.Accept(false);
  ASSERT_GE(fd, 0) << door.Errors();
  e2e::TelnetPeer caller(fd);
  std::string stuck;
  ASSERT_TRUE(e2e::EnrolToMenu(caller, &stuck)) << stuck << door.Errors();
  caller.Send("x\r");
  EXPECT_EQ(door.Wait(5s), 0) << door.Errors();
  EXPECT_TRUE(HasRow(world, "Dee Dee,5000,"));
}

TEST(DoorBoard, AsciiCallerGetsNoEscapeAndNoByteAbove127) {
  e2e::WorldCopy world("small");
  e2e::WriteDoorSys(world.path(), "Ann Lee", "NG");
  e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"}, e2e::kProgram5);
  e2e::PtySession session(run);
  std::string stuck;
  ASSERT_TRUE(e2e::EnrolToMenu(session, &stuck)) << stuck;
  session.Send("3\r\rx\r");
  EXPECT_EQ(session.Wait(5s), 0);
  const std::string& out = session.output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 128; }));
  EXPECT_NE(out.find("+----"), std::string::npos);  // the title's box, in ASCII
}

TEST(DoorBoard, TwoNodesPlayAtOnceAndNeitherLosesItsChanges) {
  e2e::WorldCopy world("small");
  e2e::WriteDoorSys(world.path(), "Ann Lee");
  e2e::WriteDorinfo(world.path(), 2, "Ben", "Ray");
  e2e::Run first;
  first.program = e2e::kProgram6;
  first.args = {"-d", "DOOR.SYS"};
  first.dir = world.path();
  e2e::Run second = first;
  second.program = e2e::kProgram5;
  second.args = {"-d", "DORINFO2.DEF"};

  e2e::PtySession ann(first);
  e2e::PtySession ben(second);
  std::string stuck;
  ASSERT_TRUE(e2e::EnrolToMenu(ann, &stuck)) << stuck;
  // Ben logs on while Ann sits at the menu, and sees her among the players.
  ASSERT_TRUE(ben.WaitFor("Press [ENTER] to continue...")) << ben.screen().Text();
  ben.Send("\r");
  ASSERT_TRUE(ben.WaitFor("New user logon complete"));
  ben.Send("\r");
  ASSERT_TRUE(ben.WaitFor("Top investors are..."));
  EXPECT_TRUE(ben.WaitFor("Ann Lee"));  // the rest may still be on its way
  ben.Send("\r");
  ASSERT_TRUE(ben.WaitFor("Your choice:"));
  ann.Send("x\r");
  EXPECT_EQ(ann.Wait(5s), 0);
  ben.Send("x\r");
  EXPECT_EQ(ben.Wait(5s), 0);
  EXPECT_TRUE(HasRow(world, "Ann Lee,5000,"));
  EXPECT_TRUE(HasRow(world, "Ben Ray,5000,"));
  EXPECT_EQ(world.Lines("trduser.dat")[0], " 4 ");
}

// Names a board keeps apart are different players; "Bob Jones" is stored.
TEST(DoorBoard, NamesTheBoardKeepsApartAreDifferentPlayers) {
  e2e::WorldCopy world("small");
  struct Case {
    std::string board_name;
    const char* greeting;
    const char* stored;  // the player's row begins so
  } cases[] = {
      {"Bob  Jones", "Welcome new user", "Bob  Jones,5000,"},
      {"Bob\tJones", "Welcome new user", "Bob?Jones,5000,"},
      {"Bob\x1b[0m Jones", "Welcome new user", "Bob?[0m Jones,5000,"},
      {"Bob Jones", "Welcome back, Bob.", "Bob Jones,7500.5,"},
      {"Jos\x82 M\x81ller", "Welcome new user", "Jos\x82 M\x81ller,5000,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    e2e::WriteDoorSys(world.path(), c.board_name);
    e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"});
    const e2e::Result result = e2e::RunPiped(run, "\r\r\r\r\rx\r");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(base::Cp437ToUtf8(result.output).find(c.greeting), std::string::npos);
    EXPECT_TRUE(HasRow(world, c.stored)) << world.Read("trduser.dat");
  }
  EXPECT_EQ(world.Lines("trduser.dat")[0], " 6 ");
  // The log is UTF-8; the player file keeps the CP437 bytes.
  EXPECT_NE(world.Read("twy.log").find("call start: Jos\u00e9 M\u00fcller"), std::string::npos);

  // A name longer than the screens take is refused, not cut into another.
  const std::string players = world.Read("trduser.dat");
  e2e::WriteDoorSys(world.path(), "Bob Jones" + std::string(40, 'x'));
  e2e::Run run = e2e::RunIn(world, {"-d", "DOOR.SYS"});
  const e2e::Result result = e2e::RunPiped(run, "\r\r\r\r\rx\r");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Your name is too long for Tradewyn: 49 characters, 40 at most."),
            std::string::npos) << result.output;
  EXPECT_EQ(world.Read("trduser.dat"), players);
  EXPECT_NE(world.Read("twy.log").find("call end: refused: Your name is too long"),
            std::string::npos);
}

struct RefusalCase {
  const char* program;
  std::vector<std::string> args;
  int status;
  const char* says;
};

TEST(DoorBoard, BadCommandLinesAndDropFilesAreRefusedWithOneLine) {
  const RefusalCase cases[] = {
      {e2e::kProgram5, {"-d", "DOOR.SYS", "-H", "3"}, 2, "-H needs revision 6"},
      {e2e::kProgram5, {"-d", "DOOR32.SYS"}, 1, "DOOR32.SYS"},
      {e2e::kProgram6, {"-q"}, 2, "unknown option '-q'"},
      {e2e::kProgram6, {"-d", "missing.sys"}, 1, "missing.sys"},
      {e2e::kProgram6, {"-d", "DOOR32.SYS", "-H", "9"}, 1, "-H 9: no open socket"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.says);
    e2e::WorldCopy world("small");
    e2e::WriteDoor32Sys(world.path(), 2, -1, "Jane Doe");
    const std::string players = world.Read("trduser.dat");
    e2e::Run run = e2e::RunIn(world, c.args, c.program);
    run.limit = 5s;
    const e2e::Result result = e2e::RunPiped(run, "");
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_EQ(world.Read("trduser.dat"), players);
  }
}

TEST(DoorBoard, HelpAndVersion) {
  e2e::WorldCopy world("small");
  e2e::Run run;
  run.dir = world.path();
  run.args = {"--version"};
  e2e::Result result = e2e::RunPiped(run, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Tradewyn 1.14"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("revision 6"), std::string::npos);
  run.program = e2e::kProgram5;
  run.args = {"-h"};
  result = e2e::RunPiped(run, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Usage: tradewyn5 -d PATH"), std::string::npos) << result.output;
}

}  // namespace
