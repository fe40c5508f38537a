// The league commands through a mailer's folders: packets named in the BSO
// flow files, taken from the inbound by their names only, and what status
// says; the mailer itself is played by the test (binkd in the e2e test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/league_tool.h"
#include "tests/support/sysop_folder.h"

namespace {

namespace fs = std::filesystem;
using sysop_testing::FixturePath;
using sysop_testing::FolderNames;
using sysop_testing::GameFolder;
using sysop_testing::Has;
using sysop_testing::KeyIn;

// Board 2 (the working folder, 1:234/6) and its host (host/, 1:234/5),
// each with a mailer's inbound and outbound beside it.
struct LeagueMail : ::testing::Test {
  void SetUp() override {
    const auto made = folder.Run({"-w", "host", "league", "create", "Harbour League", "--from",
                                  FixturePath("world")});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto joined = folder.Run({"league", "join", "Harbour League", "2", "1:234/5",
                                    KeyIn(made.out), "--inbound", "in", "--outbound", "ob"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    ASSERT_EQ(folder.Run({"-w", "host", "league", "add-board", "2", "Harbour BBS", "1:234/6",
                          KeyIn(joined.out)})
                  .status,
              0);
    for (const char* dir : {"in", "ob", "host-in", "host-ob"}) fs::create_directory(dir);
    folder.dir.Write("host/host.ini", "; the host's mailer\ninbound = ../host-in\n"
                                      "outbound = ../host-ob\n");
  }
  GameFolder::Result Host(std::vector<std::string> args) {
    args.insert(args.begin(), {"-w", "host", "league"});
    return folder.Run(args);
  }
  GameFolder::Result Member(std::vector<std::string> args) {
    args.insert(args.begin(), "league");
    return folder.Run(args);
  }
  static std::string Abs(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
  }
  GameFolder folder;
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

TEST_F(LeagueMail, HostIniMustBeWholeAndSendNeedsAFolderWithoutIt) {
  ASSERT_EQ(Host({"day"}).status, 0);
  folder.dir.Write("host/host.ini", "outbound = ../host-ob\noutbund = x\nzone = 0\n");
  const auto bad = Host({"send"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(Has(bad.err, "host.ini line 2: outbund is no setting of host.ini")) << bad.err;
  EXPECT_TRUE(Has(bad.err, "host.ini line 3: zone must be the zone the outbound holds"));
  EXPECT_TRUE(Has(bad.err, "host.ini cannot be used (see above)"));
  EXPECT_EQ(FolderNames("host/spool"), std::vector<std::string>{});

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
