// The league commands: a host and a member board in two folders, packets
// carried between them by hand, bad ones set aside with the reason logged.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "data/data_files.h"
#include "data/file_system.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/tool.h"
#include "tests/support/commit_file.h"
#include "tests/support/league_tool.h"
#include "tests/support/sysop_folder.h"
#include "tests/support/sysop_league.h"

namespace {

namespace fs = std::filesystem;
using sysop_testing::FixturePath;
using sysop_testing::FolderNames;
using sysop_testing::GameFolder;
using sysop_testing::Has;
using sysop_testing::KeyIn;

// The working folder is board 2's game (the small world); host/ the league.
struct League : sysop_testing::LeagueTest {
  void SetUp() override {
    sysop_testing::LeagueKeys keys;
    ASSERT_NO_FATAL_FAILURE(sysop_testing::MakeLeague(folder, keys, "Harbour BBS", {}, [&] {
      folder.dir.Write("twy.ini", "; the sysop's\r\ncredit1 = Harbour\r\n");
    }));
    host_key = keys.host;
    board_key = keys.board;
  }
  // The board's next report, made by league send into in/, as its sysop
  // changes it and signs it again with twy.key: its file's name.
  std::string Forged(const std::function<void(league::BoardReport&)>& change) {
    EXPECT_EQ(Member({"send", "in"}).status, 0);
    const std::string name = FolderNames("in").back();
    league::BoardReport report = league::ReadBoardReport(
        folder.dir.Read("in/" + name), league::PublicKeyFromText(board_key));
    change(report);
    folder.dir.Write("in/" + name,
                     league::BoardReportText(report, league::ReadSecretKeyFile("twy.key")));
    return name;
  }
  std::string HostLog() const {
    const std::string log = folder.dir.Read("host/twy.log");
    return log.substr(log.rfind('\n', log.size() - 2) + 1);
  }
  std::string host_key;
  std::string board_key;
};

TEST_F(League, JoinWritesTheSectionAndLeaveTakesItAway) {
  EXPECT_EQ(folder.dir.Read("twy.ini"),
            "; the sysop's\r\ncredit1 = Harbour\r\n\r\n[league]\r\nname = Harbour League\r\n"
            "board = 2\r\nhost = 1:234/5\r\nhost_key = " + host_key + "\r\n");
  // As the file seam reads it: on Windows, the key's access list.
  struct stat key_status {};
  ASSERT_EQ(data::SystemFileSystem().Stat((fs::path(folder.dir.path()) / "twy.key").string(),
                                          &key_status),
            0);
  EXPECT_EQ(key_status.st_mode & 0777, 0600u);
  // The same join again (one stopped before it said so) is done; another
  // is refused.
  const std::string ini = folder.dir.Read("twy.ini");
  const auto same = Member({"join", "Harbour League", "2", "1:234/5", host_key});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_TRUE(Has(same.out, "joined the league \"Harbour League\" as board 2")) << same.out;
  EXPECT_EQ(folder.dir.Read("twy.ini"), ini);
  const auto again = Member({"join", "Harbour League", "3", "1:234/5", host_key});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(Has(again.err, "has a [league] section already; league leave first")) << again.err;

  const auto left = Member({"leave"});
  ASSERT_EQ(left.status, 0) << left.err;
  EXPECT_EQ(folder.dir.Read("twy.ini"), "; the sysop's\r\ncredit1 = Harbour\r\n\r\n");
  EXPECT_TRUE(Has(folder.LogLines().back(),
                  "sysop league leave: left the league \"Harbour League\"; the board runs its "
                  "own market days again"));
  EXPECT_EQ(Member({"status"}).status, 1);  // in no league now

  // Joined again: whole sentences, one a line, the key on its own.
  const auto rejoined = Member({"join", "Harbour League", "2", "1:234/5", host_key});
  ASSERT_EQ(rejoined.status, 0) << rejoined.err;
  EXPECT_EQ(rejoined.out.substr(0, rejoined.out.find('\n', rejoined.out.find('\n') + 1) + 1),
            "joined the league \"Harbour League\" as board 2; the market comes from the host "
            "(1:234/5) once league receive has applied its first market packet\n"
            "this board's public key, for the host's league add-board:\n");
}

TEST_F(League, ADayTravelsToTheMemberAndItsReportBack) {
  const auto day = Host({"day"});
  ASSERT_EQ(day.status, 0) << day.err;
  EXPECT_TRUE(Has(day.out, "ran league day 1 of 01-05-2027")) << day.out;
  EXPECT_TRUE(Has(Host({"day"}).out, "has already run; nothing changed"));
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  const std::vector<std::string> sent = FolderNames("mail");
  ASSERT_EQ(sent.size(), 1u);
  fs::copy_file(fs::path("mail") / sent[0], "kept.pkt");

  const auto received = Member({"receive", "mail"});
  ASSERT_EQ(received.status, 0) << received.err;
  EXPECT_TRUE(Has(received.out, "applied 1 market packet; set aside 0")) << received.out;
  EXPECT_TRUE(FolderNames("mail").empty());
  // The small world's players held shares: the sysop is told they were sold.
  const std::string sold = "; this board's first market: every holding was sold at the league's "
                           "prices, no commission";
  EXPECT_TRUE(Has(received.out, "applied the market packet of league day 1" + sold))
      << received.out;
  EXPECT_TRUE(Has(folder.LogLines().back(),
                  "sysop league receive: applied the market packet of league day 1 (packet 1)" +
                      sold))
      << folder.LogLines().back();
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  const auto taken = Host({"receive", "in"});
  EXPECT_TRUE(Has(taken.out, "took 1 board report; set aside 0")) << taken.out << taken.err;

  const auto status = Host({"status"});
  EXPECT_TRUE(Has(status.out, "board   2  Harbour BBS (1:234/6): report 1 taken (2 players), "
                              "made 01-05-2027 10:00, applied day 1; last sent day 1\n"))
      << status.out;
  EXPECT_TRUE(Has(status.out, "0 boards late"));
  const auto standings = Host({"standings", "--ascii"});
  EXPECT_TRUE(Has(standings.out, "Top investors of the Harbour League")) << standings.out;
  EXPECT_TRUE(Has(standings.out, "Harbour BBS")) << standings.out;

  // The very packet applied, again (as a receive stopped before it took
  // it out leaves it): taken out with a line in the log, nothing applied,
  // nothing set aside.
  const std::string league_dat = folder.dir.Read("league.dat");
  fs::copy_file("kept.pkt", fs::path("mail") / sent[0]);
  const auto again = Member({"receive", "mail"});
  EXPECT_TRUE(Has(again.out, "applied 0 market packets; set aside 0")) << again.out;
  EXPECT_EQ(folder.dir.Read("league.dat"), league_dat);
  EXPECT_TRUE(FolderNames("mail").empty());
  EXPECT_FALSE(folder.dir.Exists("league/bad/" + sent[0]));
  EXPECT_TRUE(Has(folder.LogLines().back(), "sysop league receive: removed " + sent[0] +
                                                ", the market packet 1 of day 1, applied "
                                                "already, which stayed in "))
      << folder.LogLines().back();

  // Once a later one is applied, it is a replay: set aside, said in the log.
  folder.clock.date = "01-06-2027";
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  const std::string later = folder.dir.Read("league.dat");
  fs::copy_file("kept.pkt", fs::path("mail") / sent[0]);
  const auto replayed = Member({"receive", "mail"});
  EXPECT_TRUE(Has(replayed.out, "applied 0 market packets; set aside 1")) << replayed.out;
  EXPECT_EQ(folder.dir.Read("league.dat"), later);
  EXPECT_TRUE(folder.dir.Exists("league/bad/" + sent[0]));
  EXPECT_TRUE(Has(folder.LogLines().back(), "sysop league receive: set aside " + sent[0] +
                                                 " in league/bad/: market packet 1 of day 1 is "
                                                 "no newer than packet 2 already applied"))
      << folder.LogLines().back();
  EXPECT_TRUE(Has(Member({"status"}).out, "set aside in league/bad/: 1\n  " + sent[0] + ": "));
}

// Late is an alarm: only for a board whose reports leave the packet of the
// league day before the last one unconfirmed; then the league day, done,
// says so in one line and exits with 1 for cron. A board whose nightly
// send was forgotten shows when its last report was made, and is missing.
TEST_F(League, LateOnlyWhenThePacketOfTheDayBeforeTheLastIsUnconfirmed) {
  fs::create_directory("in");
  const auto night = [&](const char* date, bool report_first) {
    folder.clock.date = date;
    folder.clock.seconds = 5 * 60;
    if (report_first) {
      EXPECT_EQ(Member({"send", "in"}).status, 0);
    }
    EXPECT_EQ(Host({"receive", "in"}).status, 0);
    folder.clock.seconds = 30 * 60;
    return Host({"day"});
  };
  const auto day1 = night("01-05-2027", false);
  EXPECT_EQ(day1.status, 0) << day1.err;
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);

  // A normal night: the report made before the day shows day 1 applied.
  const auto day2 = night("01-06-2027", true);
  EXPECT_EQ(day2.status, 0) << day2.err;
  EXPECT_EQ(day2.err, "");
  auto status = Host({"status"}).out;
  EXPECT_TRUE(Has(status, "(1:234/6): report 1 taken (2 players), made 01-06-2027 00:05, applied "
                          "day 1; last sent day 2\n0 boards late\n0 boards without a report "
                          "since league day 2 (01-06-2027)\n"))
      << status;

  // The packet applied and reported at once, then the nightly send
  // forgotten: that report is taken on night 3, made the day before.
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  folder.clock.seconds = 31 * 60;
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  const auto day3 = night("01-07-2027", false);
  EXPECT_EQ(day3.status, 0) << day3.err;
  status = Host({"status"}).out;
  EXPECT_TRUE(Has(status, "report 2 taken (2 players), made 01-06-2027 00:31, applied day 2; "
                          "missing: no report since league day 3 (01-07-2027); last sent day 3\n"
                          "0 boards late\n1 board without a report since league day 3 "
                          "(01-07-2027)\n"))
      << status;

  // Nothing more from it: day 3's packet is the one before the last.
  const auto day4 = night("01-08-2027", false);
  EXPECT_EQ(day4.status, 1);
  const std::string alarm = "tradewyn-sysop league: 1 board late: board 2 (Harbour BBS); league "
                            "status says why (a packet not confirmed, or mail stuck)\n";
  EXPECT_EQ(day4.err, alarm);
  EXPECT_TRUE(Has(day4.out, "ran league day 4 of 01-08-2027")) << day4.out;
  EXPECT_TRUE(Has(HostLog(), "sysop league day: 1 board late: board 2 (Harbour BBS)")) << HostLog();
  status = Host({"status"}).out;
  EXPECT_TRUE(Has(status, "applied day 2; missing: no report since league day 4 (01-08-2027); "
                          "late: has not confirmed the packet of league day 3; last sent day 4\n"
                          "1 board late\n"))
      << status;
  // Run again the same night: nothing changes, and it is still said.
  const auto again = Host({"day"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, alarm);
}

// A member says of itself that its market is behind once the last it
// applied is older than yesterday's, and its receive that then applies
// nothing exits with 1; a report sent to a folder is what status shows.
TEST_F(League, AMemberBehindSaysSoAndItsReceiveFails) {
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  auto status = Member({"status"}).out;
  EXPECT_TRUE(Has(status, "mail: last report went ")) << status;
  const std::string in = (fs::current_path() / "in").string();
  EXPECT_TRUE(Has(status, " to " + in + " (r0200001.twy), last market packet came never\n  no "
                          "outbound set: reports go to " + in + " by league send DIR (1 of this "
                          "board's there now)\n"))
      << status;
  EXPECT_FALSE(Has(status, "last report went never")) << status;

  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  const std::string packet = FolderNames("mail").at(0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  for (const char* date : {"01-05-2027", "01-06-2027"}) {
    folder.clock.date = date;
    const auto nothing = Member({"receive", "mail"});
    EXPECT_EQ(nothing.status, 0) << date << ": " << nothing.err;
    EXPECT_EQ(nothing.err, "") << date;
    status = Member({"status"}).out;
    EXPECT_TRUE(Has(status, "applied the market packet of league day 1 (packet 1), the market of "
                            "01-05-2027\nreports made: 1\n"))
        << status;
  }
  folder.clock.date = "01-07-2027";
  const auto behind = Member({"receive", "mail"});
  EXPECT_EQ(behind.status, 1);
  EXPECT_TRUE(behind.err.starts_with("tradewyn-sysop league: late: no market packet for 2 days; "
                                     "last came "))
      << behind.err;
  EXPECT_TRUE(Has(behind.err, " (" + packet + "), the market of league day 1 (01-05-2027); the "
                              "host's packets are not arriving: check the mail from the host "
                              "(league status says what came when)\n"))
      << behind.err;
  EXPECT_EQ(std::count(behind.err.begin(), behind.err.end(), '\n'), 1) << behind.err;
  EXPECT_TRUE(Has(folder.LogLines().back(),
                  "sysop league receive: late: no market packet for 2 days; last came "))
      << folder.LogLines().back();
  status = Member({"status"}).out;
  EXPECT_TRUE(Has(status, "01-05-2027\nlate: no market packet for 2 days; last came ")) << status;
}

TEST_F(League, BadPacketsAreSetAsideNamingWhy) {
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  const std::string name = FolderNames("mail").at(0);
  const std::string good = folder.dir.Read("mail/" + name);
  std::string flipped = good;
  // Flips the lowest bit of the middle byte. The length stays the same, so only the packet's
  // content can give the damage away.
  flipped[flipped.size() / 2] ^= 1;
  // An empty why matches whatever reason is logged, so the flipped and the halved packet need only
  // be refused. The third is at least 70 KiB, over the bound of 64 KiB, and its wording is pinned.
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {flipped, ""},
      {good.substr(0, good.size() / 2), ""},
      {good + std::string(70 * 1024, 'x'), "larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    // Each case is written under the good packet's name, so it passes the test for board 2's
    // market packets and must be refused for its content.
    folder.dir.Write("mail/" + name, c.text);
    const auto result = Member({"receive", "mail"});
    EXPECT_TRUE(Has(result.out, "applied 0 market packets; set aside 1")) << result.out;
    EXPECT_TRUE(Has(folder.LogLines().back(), "set aside " + name + " in league/bad/: " + c.why))
        << folder.LogLines().back();
    // The board joined without an earlier league.dat, so none exists until a packet is applied.
    // Finding one here would mean that a refused packet had left a mark.
    EXPECT_FALSE(folder.dir.Exists("league.dat"));
  }
  // A market packet under a report's name at the host.
  fs::create_directory("in");
  // substr(3) drops the "m02" in front and keeps the rest of the name, which gives a well-formed
  // report name for board 2 with a market packet inside. The host must go by the content.
  folder.dir.Write("in/r02" + name.substr(3), good);
  const auto at_host = Host({"receive", "in"});
  EXPECT_TRUE(Has(at_host.out, "a market packet, where board reports come to the host"))
      << at_host.out;
  EXPECT_TRUE(folder.dir.Exists("host/bad/r02" + name.substr(3) + ".why"));
}

// A member's sysop holds twy.key and can sign anything: what the host's
// books refuse is set aside naming the board and the check, status says
// the board's last good report stands; rises past host.ini's bound are
// cut and a player past its wealth bound is left out of the ranking, each
// said in twy.log with the board's name.
TEST_F(League, ABoardsClaimsAreCheckedAgainstTheHostsBooks) {
  folder.dir.Write("host/host.ini", "max_rise = 1.50\nmax_wealth = 1000000\n");
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);

  const std::string whole = Forged([](league::BoardReport& r) {
    r.players[0].holdings[4] = "999999";
    r.sharesHeld[4] = 999999;
  });
  const auto refused = Host({"receive", "in"});
  EXPECT_TRUE(Has(refused.out, "took 0 board reports; set aside 1")) << refused.out;
  const std::string why = "report 1 of board 2 (Harbour BBS) fails the host's check: player 1 (";
  EXPECT_TRUE(Has(folder.dir.Read("host/bad/" + whole + ".why"), why));
  EXPECT_TRUE(Has(HostLog(), "sysop league receive: set aside " + whole + " in bad/: " + why))
      << HostLog();
  EXPECT_TRUE(Has(HostLog(), " holds 999999 of stock 5, more than the ")) << HostLog();
  const auto status = Host({"status"});
  EXPECT_TRUE(Has(status.out, "(1:234/6): no report yet; last sent day 1\n    report 1 (" +
                                  whole + ") set aside, its claims fail the host's check: "
                                          "player 1 ("))
      << status.out;
  EXPECT_EQ(data::ReadStockFile("host/stock.dat")[4].sharesHeld, "0");

  // Rises past max_rise: taken, cut to it.
  Forged([](league::BoardReport& r) { r.priceRises[4] = 1000; });
  const auto cut = Host({"receive", "in"});
  const std::string clamp = "board 2 (Harbour BBS): report 2 raises stock 5 (TPL) by 1000 for "
                            "failed purchases; 1.5 counted for the league day, the host's bound "
                            "(max_rise in host.ini)";
  EXPECT_TRUE(Has(cut.out, "took 1 board report; set aside 0")) << cut.out;
  EXPECT_TRUE(Has(cut.out, clamp)) << cut.out;
  EXPECT_TRUE(Has(HostLog(), "sysop league receive: " + clamp)) << HostLog();
  // The good report stands now: status says no more of the one set aside.
  EXPECT_FALSE(Has(Host({"status"}).out, "set aside, its claims")) << Host({"status"}).out;

  // A player richer than max_wealth: taken, left out of the ranking.
  std::string rich;
  Forged([&](league::BoardReport& r) {
    r.players[0].cash = "1E+15";
    rich = r.players[0].playerName;
  });
  EXPECT_TRUE(Has(Host({"receive", "in"}).out, "took 1 board report; set aside 0"));
  folder.clock.date = "01-06-2027";
  const auto day = Host({"day"});
  const std::string out = "board 2 (Harbour BBS): kept " + rich + " out of the league ranking: "
                          "cash 1000000000000000 is beyond the host's bound of 1000000 (max_wealth in "
                          "host.ini)";
  EXPECT_TRUE(Has(day.out, out)) << day.out;
  EXPECT_TRUE(Has(HostLog(), "sysop league day: " + out)) << HostLog();
  const auto standings = Host({"standings", "--ascii"});
  EXPECT_FALSE(Has(standings.out, rich)) << standings.out;
  EXPECT_TRUE(Has(standings.out, "Harbour BBS")) << standings.out;  // its other player
}

// Counts the league folder's lock takes and the reads of board 2's stored
// report; with keep_inbound, leaves every packet in in/, as a receive
// stopped once its change was made.
class Watching final : public data::FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (path.ends_with(league::kLeagueLockFile)) ++locks;
    if (path.ends_with("reports/002.dat") && (flags & O_ACCMODE) == O_RDONLY) ++stored_reads;
    return FileSystem::Open(path, flags, mode);
  }
  int Unlink(const std::string& path) override {
    if (keep_inbound && fs::path(path).generic_string().find("/in/") != std::string::npos) {
      errno = EIO;
      return -1;
    }
    return FileSystem::Unlink(path);
  }
  int locks = 0, stored_reads = 0;
  bool keep_inbound = false;
};

// The files of `folder` by path but for those with stamps in them.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "twy.log" || name == league::kMailBookFile) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).generic_string()] = {
        std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

// A night's reports are one change under one lock, each board's stored
// report read once. Two of one board and one of its reports refused
// between: a receive stopped after the change, before any left the
// inbound, is finished by the next as if uncut: each report taken is
// taken already, the one refused set aside for its own reason again.
TEST_F(League, ANightsReportsAreOneChangeThatARunStoppedBeforeTheyLeftEndsAsUncut) {
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  ASSERT_EQ(Host({"receive", "in"}).status, 0);
  const std::string refused = Forged([](league::BoardReport& r) { r.sharesHeld[4] = 1; });
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  ASSERT_EQ(FolderNames("in").size(), 3u);
  testing_support::CopyTree("host", "host.before");
  testing_support::CopyTree("in", "in.before");
  const auto receive = [&](Watching& files) {
    std::ostringstream out, err;
    sysop::Context context{out, err, folder.clock, {FixturePath("world")}};
    context.files = &files;
    EXPECT_EQ(sysop::RunTool({"-w", "host", "league", "receive", "in"}, context), 0) << err.str();
    return out.str();
  };
  const auto restore = [] {
    for (const char* dir : {"host", "in"}) {
      fs::remove_all(dir);
      testing_support::CopyTree(std::string(dir) + ".before", dir);
    }
  };

  Watching uncut;
  const std::string out = receive(uncut);
  EXPECT_TRUE(Has(out, "took 2 board reports; set aside 1")) << out;
  EXPECT_EQ(uncut.locks, 1);
  EXPECT_EQ(uncut.stored_reads, 1);
  EXPECT_TRUE(FolderNames("in").empty());
  const std::string why = "report 2 of board 2 (Harbour BBS) fails the host's check: its held "
                          "line says 1 of stock 5";
  EXPECT_TRUE(Has(folder.dir.Read("host/bad/" + refused + ".why"), why));
  const auto after = FilesOf("host");

  restore();
  Watching stopped;
  stopped.keep_inbound = true;
  receive(stopped);
  ASSERT_EQ(FolderNames("in").size(), 3u);
  Watching next;
  const std::string again = receive(next);
  EXPECT_TRUE(Has(again, "took 0 board reports; set aside 1")) << again;
  EXPECT_TRUE(FolderNames("in").empty());
  EXPECT_TRUE(FilesOf("host") == after);
  EXPECT_TRUE(Has(folder.dir.Read("host/bad/" + refused + ".why"), why));
  for (const char* taken : {"report 3 of board 2, taken already", "report 4 of board 2, taken "
                                                                  "already"})
    EXPECT_TRUE(Has(folder.dir.Read("host/twy.log"), taken)) << taken;
}

TEST_F(League, AMemberRunsNoMarketDayOnceItHasTheLeagues) {
  // Joined, no market applied yet: still the board's own market.
  ASSERT_EQ(folder.Run({"market-day"}).status, 0);
  // A new date, apart from the day on which the board has just run its own market.
  folder.clock.date = "01-06-2027";
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  // Moved on again, so that the refusal comes from the league's market and not from a day that has
  // already been run.
  folder.clock.date = "01-07-2027";
  // The two files are joined into one string and compared after the refused run, to hold the
  // message to its "nothing changed".
  const std::string files = folder.dir.Read("stock.dat") + folder.dir.Read("dayfile.dat");
  const auto refused = folder.Run({"market-day"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tradewyn-sysop market-day: this board is a member of a league, whose "
                         "host makes the market (league receive applies it); nothing changed\n");
  EXPECT_EQ(folder.dir.Read("stock.dat") + folder.dir.Read("dayfile.dat"), files);
}

TEST_F(League, ABoardReportsBeforeItsFirstMarket) {
  const auto sent = Member({"send", "in"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(Has(sent.out, "wrote report 1 (2 players)")) << sent.out;
  const auto taken = Host({"receive", "in"});
  EXPECT_TRUE(Has(taken.out, "took 1 board report; set aside 0")) << taken.out << taken.err;
  EXPECT_TRUE(Has(Host({"status"}).out,
                  "report 1 taken (2 players), made 01-05-2027 10:00, no market packet applied"));
  // Its market is still its own until a packet is applied.
  EXPECT_EQ(folder.Run({"market-day"}).status, 0);
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  EXPECT_TRUE(Has(Member({"receive", "mail"}).out, "applied 1 market packet; set aside 0"));
}

TEST_F(League, EachBoardTakesItsOwnPacketsFromAFolderTheyShare) {
  const auto added = Host({"add-board", "3", "Quay BBS", "1:234/7",
                           league::PublicKeyText(league::MakeKeyPair().publicKey)});
  ASSERT_EQ(added.status, 0) << added.err;
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  const std::vector<std::string> sent = FolderNames("mail");
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].substr(0, 3), "m03");
  std::string garbled = folder.dir.Read("mail/" + sent[1]);
  garbled[garbled.size() / 2] ^= 1;  // damaged on its way to board 3: board 3's to find
  folder.dir.Write("mail/" + sent[1], garbled);

  const auto received = Member({"receive", "mail"});
  EXPECT_TRUE(Has(received.out, "applied 1 market packet; set aside 0\nleft 1 packet for other "
                                "boards in ")) << received.out;
  ASSERT_EQ(Member({"send", "mail"}).status, 0);
  const std::vector<std::string> left = FolderNames("mail");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], sent[1]);
  EXPECT_EQ(left[1].substr(0, 3), "r02");
  EXPECT_FALSE(folder.dir.Exists("league/bad"));

  const auto taken = Host({"receive", "mail"});
  EXPECT_TRUE(Has(taken.out, "took 1 board report; set aside 0\nleft 1 market packet in "))
      << taken.out;
  EXPECT_EQ(FolderNames("mail"), std::vector<std::string>{sent[1]});
  EXPECT_EQ(FolderNames("host/bad"), std::vector<std::string>{});
}

TEST_F(League, LeavingGivesBackAWholeMarketAndAJoinGoesOnFromItsMarks) {
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  const std::string name = FolderNames("mail").at(0);
  fs::copy_file(fs::path("mail") / name, "kept.pkt");
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  ASSERT_EQ(Host({"receive", "in"}).status, 0);
  const data::StockTable league = data::ReadStockFile("host/stock.dat");
  data::StockTable allotted = data::ReadStockFile();
  allotted[0].sharesIssued = "0";  // no share of stock 1 free on the board
  testing_support::CommitFile(data::kStockFile, data::StockFileText(allotted));

  const auto left = Member({"leave"});
  ASSERT_EQ(left.status, 0) << left.err;
  const data::StockTable lone = data::ReadStockFile();
  for (int s = 0; s < data::kStockCount; ++s) {
    EXPECT_EQ(lone[s].sharesIssued, league[s].sharesIssued) << "stock " << s + 1;
    EXPECT_EQ(lone[s].price, league[s].price) << "stock " << s + 1;
  }
  EXPECT_EQ(folder.Run({"market-day"}).status, 0);  // a lone board again
  EXPECT_TRUE(folder.dir.Exists("twy.key"));

  // Back in the same league: the packet applied before is not applied
  // again, and the reports go on from their number.
  ASSERT_EQ(Member({"join", "Harbour League", "2", "1:234/5", host_key}).status, 0);
  fs::copy_file("kept.pkt", fs::path("mail") / name);
  const auto replayed = Member({"receive", "mail"});
  EXPECT_TRUE(Has(replayed.out, "applied 0 market packets; set aside 1")) << replayed.out;
  EXPECT_TRUE(Has(folder.LogLines().back(), "is no newer than packet 1 already applied"))
      << folder.LogLines().back();
  EXPECT_EQ(folder.Run({"market-day"}).status, 0);  // its own market until the next packet
  const auto sent = Member({"send", "in"});
  EXPECT_TRUE(Has(sent.out, "wrote report 2")) << sent.out;
  const auto taken = Host({"receive", "in"});
  EXPECT_TRUE(Has(taken.out, "took 1 board report; set aside 0")) << taken.out;

  // Its report says it trades on no packet of the league since it joined
  // again: the host finds it late until it applies the next.
  folder.clock.date = "01-06-2027";
  ASSERT_EQ(Host({"day"}).status, 1);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  const auto received = Member({"receive", "mail"});
  EXPECT_TRUE(Has(received.out, "applied 1 market packet; set aside 0")) << received.out;
  const auto refused = folder.Run({"market-day"});
  EXPECT_EQ(refused.status, 1) << refused.out;
}

// The host's nightly job runs at the same minute every night: two league
// days at 00:30:00 on two dates, from the same league, moved its market
// alike when seeded from the time of day; from the system's random source
// they draw apart.
TEST(LeagueDaySeed, TwoNightsAtTheSameMinuteDrawApart) {
  for (const bool by_time_of_day : {true, false}) {
    GameFolder folder;
    folder.clock.seconds = 30 * 60;
    if (by_time_of_day) folder.seed = [] { return std::uint32_t{30 * 60}; };
    for (const char* host : {"night1", "night2"})
      ASSERT_EQ(folder.Run({"-w", host, "league", "create", "Harbour League", "--from",
                            FixturePath("world")})
                    .status,
                0);
    ASSERT_EQ(folder.Run({"-w", "night1", "league", "day"}).status, 0);
    folder.clock.date = "01-06-2027";
    ASSERT_EQ(folder.Run({"-w", "night2", "league", "day"}).status, 0);
    EXPECT_EQ(folder.dir.Read("night1/stock.dat") == folder.dir.Read("night2/stock.dat"),
              by_time_of_day);
  }
}

TEST_F(League, ARemovedBoardGetsNoPacketsItsReportsAreSetAsideAndAddBoardNeedsItsKey) {
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send", "mail"}).status, 0);
  ASSERT_EQ(Member({"receive", "mail"}).status, 0);
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  ASSERT_EQ(Host({"receive", "in"}).status, 0);
  folder.clock.date = "01-06-2027";
  ASSERT_EQ(Host({"day"}).status, 0);  // day 2's packet waits in sent/
  const std::string packet = FolderNames("host/sent").at(0);
  fs::copy_file("host/sent/" + packet, "kept.pkt");

  const auto removed = Host({"remove-board", "2"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  // Its only allotments: the whole of each stock.
  std::string all;
  for (const data::Stock& stock : data::ReadStockFile("host/stock.dat"))
    all += (all.empty() ? "" : ", ") + data::BareNumberText(data::ValueOf(stock.sharesIssued)) +
           (all.empty() ? " shares of " : " of ") + stock.stockCode;
  EXPECT_EQ(removed.out,
            "board 2 (Harbour BBS, 1:234/6) is out of the league: no more market packets, its "
            "players out of the ranking, its reports set aside; its key is forgotten (a later "
            "add-board needs it again)\nit may go on trading on the last market it applied: the "
            "league holds back " + all + " until a fold re-issues the stock, or until the board "
            "is added again and applies a market packet\n");
  EXPECT_TRUE(Has(folder.dir.Read("host/twy.log"),
                  "sysop league remove-board: removed board 2, Harbour BBS, 1:234/6; the league "
                  "holds back shares of 15 stocks for it\n"));
  const auto status = Host({"status"});
  EXPECT_TRUE(Has(status.out, "league \"Harbour League\" (the host), 0 boards\n")) << status.out;
  EXPECT_TRUE(Has(status.out, "0 boards late\n0 boards without a report since league day 2 "
                              "(01-06-2027)\nremoved boards: 1\n  board   2  holds back " + all +
                              " until a fold re-issues the stock\n"))
      << status.out;

  EXPECT_EQ(FolderNames("host/sent"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames("host/reports"), std::vector<std::string>{});
  // A removal stopped before its packets left sent/: send passes them over.
  fs::copy_file("kept.pkt", "host/sent/" + packet);
  const auto sent = Host({"send", "mail"});
  EXPECT_TRUE(Has(sent.out, "wrote 0 market packets of league day 2")) << sent.out;
  EXPECT_EQ(FolderNames("mail"), std::vector<std::string>{});
  ASSERT_EQ(Member({"send", "in"}).status, 0);
  const auto refused = Host({"receive", "in"});
  EXPECT_TRUE(Has(refused.out, "took 0 board reports; set aside 1")) << refused.out;
  EXPECT_TRUE(Has(folder.dir.Read("host/twy.log"), "from board 2, which is no member"));
  EXPECT_FALSE(Has(Host({"standings", "--ascii"}).out, "Harbour BBS"));

  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"remove-board", "2"}, 1, "board 2 was removed already; league status says what"},
      {{"remove-board", "3"}, 1, "board 3 is no member of the league"},
      {{"remove-board"}, 2, "remove-board takes the number of the board"},
      {{"remove-board", "2", "3"}, 2, "remove-board takes the number of the board"},
      {{"remove-board", "x"}, 2, "\"x\" is no board number from 1 to 255"},
  };
  for (const auto& c : cases) {
    const auto result = Host(c.args);
    EXPECT_EQ(result.status, c.status) << c.says << ": " << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << result.err;
  }
  EXPECT_TRUE(Has(Member({"remove-board", "2"}).err, "is the host's command"));

  // A board never sent a packet holds nothing back and is forgotten.
  ASSERT_EQ(Host({"add-board", "3", "Lighthouse", "1:234/7", host_key}).status, 0);
  const auto never = Host({"remove-board", "3"});
  EXPECT_TRUE(Has(never.out, "\nthe league holds back no shares for it\n")) << never.out;
  EXPECT_TRUE(Has(Host({"status"}).out, "removed boards: 1\n"));

  // Its key again: a member once more, still holding back what it had.
  const auto added = Host({"add-board", "2", "Harbour BBS", "1:234/6", board_key});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_TRUE(Has(added.out, "it was removed before: the shares held back for it stay so until "
                             "it applies a market packet again\n"))
      << added.out;
  EXPECT_TRUE(Has(Host({"status"}).out, "no report yet; added again, holds back " + all +
                                            " until it applies a market packet\n"));
}

TEST_F(League, CommandsOnTheWrongSideOrBadlyWritten) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"league"}, 2, "league needs a subcommand"},
      {{"league", "frobnicate"}, 2, "unknown league subcommand \"frobnicate\""},
      {{"league", "day"}, 1, "is the host's command"},
      {{"league", "join", "X", "1", "1:1/1", "00"}, 2, "is no public key"},
      {{"-w", "host", "league", "join", "X", "1", "1:1/1", "00"}, 1, "is a member's command"},
      {{"-w", "host", "league", "leave"}, 1, "is a member's command"},
      {{"-w", "host", "league", "add-board", "3", "A,B", "1:1/1", "00"}, 2, "is no board name"},
      {{"-w", "host", "league", "add-board", "0", "A", "1:1/1", "00"}, 2, "no board number"},
      {{"-w", "host", "league", "add-board", "3", "A", "1:1", "00"}, 2, "is no FTN address"},
      // Beyond what the outbound names: the zone in three hex digits, the rest in four.
      {{"-w", "host", "league", "add-board", "3", "A", "4096:1/1", "00"}, 2,
       "\"4096:1/1\" is no FTN address the mailer's outbound can name (zone:net/node or "
       "zone:net/node.point, the zone 1 to 4095 and the others 0 to 65535)"},
      {{"-w", "host", "league", "add-board", "3", "A", "1:1/1.65536", "00"}, 2, "is no FTN address"},
      {{"league", "join", "X", "1", "1:65536/1", "00"}, 2, "is no FTN address"},
      {{"-w", "host", "league", "add-board", "2", "A", "1:1/1", host_key}, 1, "board 2 is already Harbour BBS"},
      {{"-w", "host", "league", "send", "out"}, 1, "no league day has run yet"},
      {{"-w", "host", "league", "create", "Again"}, 1, "already holds a league"},
  };
  for (const auto& c : cases) {
    const auto result = folder.Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.says << ": " << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << result.err;
  }
}

}  // namespace
