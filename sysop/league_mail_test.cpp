// The league commands through a mailer's folders: packets named in the BSO
// flow files, taken from the inbound by their names only, and what status
// says; the mailer itself is played by the test (binkd in the e2e test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "league/keys.h"
#include "tests/support/league_tool.h"
#include "tests/support/sysop_folder.h"
#include "tests/support/sysop_league.h"

namespace {

namespace fs = std::filesystem;
using sysop_testing::FolderNames;
using sysop_testing::Has;

// Board 2 (the working folder, 1:234/6) and its host (host/, 1:234/5),
// each with a mailer's inbound and outbound beside it.
struct LeagueMail : sysop_testing::LeagueTest {
  void SetUp() override {
    sysop_testing::LeagueKeys keys;
    ASSERT_NO_FATAL_FAILURE(sysop_testing::MakeLeague(
        folder, keys, "Harbour BBS", {"--inbound", "in", "--outbound", "ob"}));
    for (const char* dir : {"in", "ob", "host-in", "host-ob"}) fs::create_directory(dir);
    folder.dir.Write("host/host.ini", "; the host's mailer\ninbound = ../host-in\n"
                                      "outbound = ../host-ob\n");
  }
  static std::string Abs(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
  }
};

TEST_F(LeagueMail, TheMarketGoesThroughTheOutboundAndTheReportBack) {
  ASSERT_EQ(Host({"day"}).status, 0);
  const auto sent = Host({"send"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(Has(sent.out, "0 packets put in the host's own board's inbound, 1 named in the "
                            "mailer's flow files"))
      << sent.out;
  const std::string name = FolderNames("host/spool").at(0);
  const std::string flow = "^" + Abs("host/spool/" + name) + "\n";
  EXPECT_EQ(folder.dir.Read("host-ob/00ea0006.flo"), flow);
  // Again the same day: nothing new in the spool, no line twice.
  ASSERT_EQ(Host({"send"}).status, 0);
  EXPECT_EQ(folder.dir.Read("host-ob/00ea0006.flo"), flow);
  EXPECT_EQ(FolderNames("host/spool"), std::vector<std::string>{name});
  EXPECT_TRUE(Has(Host({"status"}).out, "waiting in the outbound: 1 packet " + name + "\n"));

  // The mailer delivers it; the member's receive takes it from its inbound.
  fs::rename("host/spool/" + name, "in/" + name);
  fs::remove("host-ob/00ea0006.flo");
  const auto received = Member({"receive"});
  ASSERT_EQ(received.status, 0) << received.err;
  EXPECT_TRUE(Has(received.out, "applied 1 market packet")) << received.out;

  // The report: in the spool, named for the host in the zone the outbound
  // holds (zone 2 here: 1:234/5 is in ob.001).
  folder.dir.Write("twy.ini", folder.dir.Read("twy.ini") + "zone = 2\n");
  const auto report = Member({"send"});
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string report_name = FolderNames("league").at(FolderNames("league").size() - 1);
  ASSERT_TRUE(report_name.starts_with("r02")) << report_name;
  EXPECT_EQ(folder.dir.Read("ob.001/00ea0005.flo"), "^" + Abs("league/" + report_name) + "\n");
  const auto status = Member({"status"});
  EXPECT_TRUE(Has(status.out, "mail: last report went ")) << status.out;
  EXPECT_TRUE(Has(status.out, "(" + report_name + "), last market packet came ")) << status.out;
  EXPECT_TRUE(Has(status.out, "waiting in the outbound: 1 report " + report_name + "\n"))
      << status.out;

  // At the host: the report whole, a stranger's file and a packet still
  // arriving; only the whole packet is taken.
  fs::rename("league/" + report_name, "host-in/" + report_name);
  folder.dir.Write("host-in/0badf00d.pkt", "another program's mail");
  const std::string text = folder.dir.Read("host-in/" + report_name);
  folder.dir.Write("host-in/r0200fff.twy", text.substr(0, text.size() - 20));
  const auto taken = Host({"receive"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_TRUE(Has(taken.out, "left r0200fff.twy in ../host-in: it is not whole yet")) << taken.out;
  EXPECT_TRUE(Has(taken.out, "took 1 board report; set aside 0")) << taken.out;
  EXPECT_EQ(FolderNames("host-in"), (std::vector<std::string>{"0badf00d.pkt", "r0200fff.twy"}));
  const auto host_status = Host({"status"});
  EXPECT_TRUE(Has(host_status.out, "board 2 (Harbour BBS): last went ")) << host_status.out;
  EXPECT_TRUE(Has(host_status.out, "(" + name + "), last came ")) << host_status.out;
  EXPECT_TRUE(Has(host_status.out, "(" + report_name + ")\n")) << host_status.out;
}

// Mail is stuck when a packet has waited in the spool for more than a day:
// the board it is for is late at the host, and a member whose reports wait
// so says it of itself.
TEST_F(LeagueMail, APacketWaitingMoreThanADayMakesItsBoardLate) {
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send"}).status, 0);
  ASSERT_EQ(Member({"send"}).status, 0);
  const fs::path packet = fs::path("host/spool") / FolderNames("host/spool").at(0);
  const fs::path report = fs::path("league") / FolderNames("league").back();
  ASSERT_TRUE(report.filename().string().starts_with("r02")) << report;
  const auto now = fs::file_time_type::clock::now();
  using std::chrono::hours, std::chrono::minutes;
  for (const auto& [age, late] : {std::pair{hours(24) - minutes(1), false},
                                  std::pair{hours(24) + minutes(1), true}}) {
    fs::last_write_time(packet, now - age);
    fs::last_write_time(report, now - age);
    const std::string host = Host({"status"}).out;
    EXPECT_EQ(Has(host, "; late: its packets have waited in the spool since "), late) << host;
    EXPECT_TRUE(Has(host, late ? "\n1 board late\n" : "\n0 boards late\n")) << host;
    const std::string member = Member({"status"}).out;
    EXPECT_EQ(Has(member, "late: 1 report has waited for the host since "), late) << member;
    EXPECT_EQ(Has(member, ", more than a day, in league\n"), late) << member;
  }
}

// An address add-board takes is one the outbound can name: net and node in
// four hex digits each, up to 65535 (1:40000/6 is 9c400006.flo).
TEST_F(LeagueMail, EveryBoardAddedIsNamedInTheOutbound) {
  const auto added = Host({"add-board", "3", "Far Shore", "1:40000/6",
                           league::PublicKeyText(league::MakeKeyPair().publicKey)});
  ASSERT_EQ(added.status, 0) << added.err;
  ASSERT_EQ(Host({"day"}).status, 0);
  const auto sent = Host({"send"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(Has(sent.out, ", 2 named in the mailer's flow files")) << sent.out;
  ASSERT_TRUE(folder.dir.Exists("host-ob/9c400006.flo"));
  EXPECT_TRUE(Has(folder.dir.Read("host-ob/9c400006.flo"),
                  fs::path("/host/spool/m03").make_preferred().string()))
      << sent.out;
}

// A board whose packets no flow file could name is an error line and
// status 1, and the other boards' packets are named all the same.
TEST_F(LeagueMail, ABoardTheOutboundCannotTakeIsAnErrorAndTheOthersGo) {
  ASSERT_EQ(Host({"add-board", "1", "Quay BBS", "3:1/1",
                  league::PublicKeyText(league::MakeKeyPair().publicKey)})
                .status,
            0);
  folder.dir.Write("host/host.ini", "inbound = ../host-in\noutbound = ../host-ob\nzone = 1\n");
  folder.dir.Write("host-ob.003", "not a folder");  // zone 3's folder cannot be made
  ASSERT_EQ(Host({"day"}).status, 0);
  const auto sent = Host({"send"});
  EXPECT_EQ(sent.status, 1);
  EXPECT_TRUE(Has(sent.err, "tradewyn-sysop league: board 1 (3:1/1): ")) << sent.err;
  EXPECT_TRUE(Has(sent.err, "; its packets wait in spool/ for the next league send\n"))
      << sent.err;
  EXPECT_TRUE(Has(sent.out, ", 1 named in the mailer's flow files; 1 board not named (see "
                            "above)\n"))
      << sent.out;
  EXPECT_TRUE(Has(folder.dir.Read("host-ob/00ea0006.flo"),
                  fs::path("/host/spool/m02").make_preferred().string()));

  // Mended, the next send names what waited.
  fs::remove("host-ob.003");
  const auto again = Host({"send"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Has(again.out, ", 1 named in the mailer's flow files\n")) << again.out;
  EXPECT_TRUE(Has(folder.dir.Read("host-ob.003/00010001.flo"),
                  fs::path("/host/spool/m01").make_preferred().string()));
}

// An address stored before the outbound's range was the reader's (members.dat,
// twy.ini's host) is refused with the file and line, and nothing is sent.
TEST_F(LeagueMail, AStoredAddressTheOutboundCannotNameIsNamedWithItsLine) {
  ASSERT_TRUE(folder.dir.Replace("host/members.dat", "2,1:234/6,", "2,5000:234/6,"));
  const auto host = Host({"send"});
  EXPECT_EQ(host.status, 1);
  EXPECT_EQ(host.err, "tradewyn-sysop league: members.dat: line 1: \"5000:234/6\" is no FTN "
                      "address the mailer's outbound can name (zone:net/node or "
                      "zone:net/node.point, the zone 1 to 4095 and the others 0 to 65535); mend "
                      "the board's address there\n");
  ASSERT_TRUE(folder.dir.Replace("twy.ini", "host = 1:234/5", "host = 5000:234/5"));
  const auto member = Member({"send"});
  EXPECT_EQ(member.status, 1);
  EXPECT_TRUE(Has(member.err, "twy.ini line 4: host must be the host's FTN address")) << member.err;
  EXPECT_EQ(FolderNames("ob"), std::vector<std::string>{});
}

TEST_F(LeagueMail, TheHostsOwnBoardIsFedWithoutTheMailer) {
  folder.dir.Write("host/host.ini", "outbound = ../host-ob\nboard = 2\nboard_inbound = ../in\n");
  ASSERT_EQ(Host({"day"}).status, 0);
  const auto sent = Host({"send"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(Has(sent.out, "1 packet put in the host's own board's inbound, 0 named"))
      << sent.out;
  EXPECT_EQ(FolderNames("host-ob"), std::vector<std::string>{});
  ASSERT_EQ(FolderNames("in").size(), 1u);
  EXPECT_TRUE(Has(Member({"receive"}).out, "applied 1 market packet"));
}

// Its packets leave the spool, and the flow file's lines naming them are
// marked sent first. The host's own board is not removed: host.ini feeds it.
TEST_F(LeagueMail, ARemovedBoardsPacketsAreWithdrawnFromTheSpoolAndTheMailer) {
  ASSERT_EQ(Host({"day"}).status, 0);
  ASSERT_EQ(Host({"send"}).status, 0);
  const std::string named = FolderNames("host/spool").at(0);
  folder.clock.date = "01-06-2027";
  ASSERT_EQ(Host({"day"}).status, 1);  // day 1's packet never came to the board: late
  // Day 2's packet in the spool but named nowhere, as a busy node leaves it.
  const std::string waiting = FolderNames("host/sent").at(0);
  fs::copy_file("host/sent/" + waiting, "host/spool/" + waiting);
  fs::copy_file("host/sent/" + waiting, "kept.pkt");

  folder.dir.Write("host/host.ini", "outbound = ../host-ob\nboard = 2\n");
  const auto own = Host({"remove-board", "2"});
  EXPECT_EQ(own.status, 1);
  EXPECT_TRUE(Has(own.err, "board 2 is the host's own board (board = 2 in host.ini); to run the "
                           "league without it, take its board lines out of host.ini first"))
      << own.err;
  folder.dir.Write("host/host.ini", "outbound = ../host-ob\nboard = 256\n");
  const auto unusable = Host({"remove-board", "2"});
  EXPECT_EQ(unusable.status, 1);
  EXPECT_TRUE(Has(unusable.err, "host.ini cannot be used (see above), so it cannot say whether "
                                "board 2 is the host's own"))
      << unusable.err;
  EXPECT_TRUE(Has(Host({"status"}).out, ", 1 board\n"));  // still a member

  folder.dir.Write("host/host.ini", "outbound = ../host-ob\n");
  const auto removed = Host({"remove-board", "2"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_TRUE(Has(removed.out, "2 of its packets taken out of the spool (1 of them withdrawn "
                               "from the mailer's flow file)\n"))
      << removed.out;
  EXPECT_EQ(FolderNames("host/spool"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames("host/sent"), std::vector<std::string>{});
  EXPECT_EQ(folder.dir.Read("host-ob/00ea0006.flo"), "~" + Abs("host/spool/" + named) + "\n");
  EXPECT_EQ(FolderNames("host-ob"), std::vector<std::string>{"00ea0006.flo"});  // no flag left
  EXPECT_TRUE(Has(folder.dir.Read("host/twy.log"),
                  "; 2 packets taken out of the spool (1 from the mailer's flow file); the "
                  "league holds back shares of 15 stocks for it\n"));
  // A removal stopped before its packets left sent/: send passes them over.
  fs::copy_file("kept.pkt", "host/sent/" + waiting);
  const auto sent = Host({"send"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.err, "");
  EXPECT_TRUE(Has(sent.out, "0 named in the mailer's flow files")) << sent.out;
  EXPECT_EQ(FolderNames("host/spool"), std::vector<std::string>{});
}

TEST_F(LeagueMail, HostIniMustBeWholeAndSendNeedsAFolderWithoutIt) {
  ASSERT_EQ(Host({"day"}).status, 0);
  folder.dir.Write("host/host.ini", "outbound = ../host-ob\noutbund = x\nzone = 0\nzone = 4096\n"
                                    "max_rise = 5.001\nmax_wealth = 0\n");
  const auto bad = Host({"send"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(Has(bad.err, "host.ini line 2: outbund is no setting of host.ini")) << bad.err;
  EXPECT_TRUE(Has(bad.err, "host.ini line 3: zone must be the zone the outbound holds"));
  EXPECT_TRUE(Has(bad.err, "host.ini line 4: zone must be the zone the outbound holds, 1 to 4095"));
  EXPECT_TRUE(Has(bad.err, "host.ini line 5: max_rise must be an amount of dollars, such as "
                           "5.00"));
  EXPECT_TRUE(Has(bad.err, "host.ini line 6: max_wealth must be an amount of dollars above 0"));
  EXPECT_TRUE(Has(bad.err, "host.ini cannot be used (see above)"));
  EXPECT_EQ(FolderNames("host/spool"), std::vector<std::string>{});
  // Its bounds bind the league day and the intake too: neither runs on a guess.
  const auto receive = Host({"receive", "in"});
  EXPECT_EQ(receive.status, 1);
  EXPECT_TRUE(Has(receive.err, "host.ini cannot be used (see above)")) << receive.err;

  fs::remove("host/host.ini");
  const auto none = Host({"send"});
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(Has(none.err, "league send needs a folder: give one, or set the mailer's folders "
                            "in the league folder's host.ini"))
      << none.err;
  // A mistyped outbound is not made.
  folder.dir.Write("host/host.ini", "outbound = ../no-such-outbound\n");
  const auto typo = Host({"send"});
  EXPECT_EQ(typo.status, 1);
  EXPECT_TRUE(Has(typo.err, "the mailer's outbound folder is not there")) << typo.err;
  EXPECT_FALSE(fs::exists("no-such-outbound"));
  EXPECT_EQ(FolderNames("host/spool").size(), 1u);  // it waits there for the next send
}

}  // namespace
