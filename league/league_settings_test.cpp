// The [league] section of twy.ini: taken whole or not at all, each fault
// reported with its line.
#include "league/league_settings.h"

#include <gtest/gtest.h>

#include "league/member.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// 64 hex digits are 32 bytes, each 0xaa.
const std::string kKey(64, 'a');

std::string Section(const std::string& extra = {}) {
  return "credit1 = Sysop\r\n[league]\r\nname = Harbour League\r\nboard = 3\r\nhost = 1:234/5\r\n"
         "host_key = " + kKey + "\r\n" + extra;
}

std::optional<league::LeagueSettings> Load(std::vector<std::string>& log) {
  return league::LoadLeagueSettings("twy.ini", [&](const std::string& line) { log.push_back(line); });
}

TEST(LeagueSettings, AWholeSectionIsRead) {
  TempDir dir;
  dir.Write("twy.ini", Section("Inbound = /var/spool/in\r\noutbound=/var/spool/out\r\n[title]\r\nname = x\r\n"));
  std::vector<std::string> log;
  const auto settings = Load(log);
  ASSERT_TRUE(settings);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(settings->name, "Harbour League");
  EXPECT_EQ(settings->board, 3);
  EXPECT_EQ(settings->hostAddress, "1:234/5");
  EXPECT_EQ(settings->hostKey.bytes[0], 0xaa);
  EXPECT_EQ(settings->hostKey.bytes[31], 0xaa);
  EXPECT_EQ(settings->inbound, "/var/spool/in");
  EXPECT_EQ(settings->outbound, "/var/spool/out");
  EXPECT_EQ(settings->spool, "league");  // the default

  // The largest address and zone the outbound names.
  dir.Write("twy.ini", Section("host = 4095:65535/65535.65535\r\nzone = 4095\r\n"));
  const auto largest = Load(log);
  ASSERT_TRUE(largest) << (log.empty() ? "" : log[0]);
  EXPECT_EQ(largest->hostAddress, "4095:65535/65535.65535");
  EXPECT_EQ(largest->zone, 4095);

  // The smallest board and zone, and the longest name.
  dir.Write("twy.ini", "[league]\r\nname = " + std::string(32, 'n') +
                           "\r\nboard = 1\r\nhost = 1:234/5\r\nhost_key = " + kKey +
                           "\r\nzone = 1\r\ninbound = " + std::string(1024, 'p') + "\r\n");
  const auto smallest = Load(log);
  ASSERT_TRUE(smallest) << (log.empty() ? "" : log[0]);
  EXPECT_EQ(smallest->name, std::string(32, 'n'));
  EXPECT_EQ(smallest->board, 1);
  EXPECT_EQ(smallest->zone, 1);
  EXPECT_EQ(smallest->inbound.size(), 1024u);
}

TEST(LeagueSettings, ALoneBoardReadsNothingAndLogsNothing) {
  TempDir dir;
  std::vector<std::string> log;
  EXPECT_FALSE(Load(log));  // no twy.ini
  dir.Write("twy.ini", "credit1 = Sysop\r\n");
  EXPECT_FALSE(Load(log));
  dir.Write("twy.ini", "[league]\r\nboard = 3\r\n");  // no name: no league
  EXPECT_FALSE(Load(log));
  // The log is shared by the three loads above, so one check covers them all.
  EXPECT_TRUE(log.empty());
}

TEST(LeagueSettings, AFaultMakesTheSectionUnusableAndIsReportedWithItsLine) {
  const struct {
    std::string line;
    std::string says;
  } cases[] = {
      {"board = 0", "line 7: board must be this board's number in the league, 1 to 255"},
      {"board = 256", "line 7: board must be"},
      {"board = 3x", "line 7: board must be"},
      {"host = 1:234", "line 7: host must be the host's FTN address"},
      {"host = 0:234/5", "line 7: host must be"},
      {"host = 1:234/5.", "line 7: host must be"},
      // Beyond what the outbound names (an older join took zones to 32767).
      {"host = 5000:234/5", "line 7: host must be the host's FTN address, such as 1:234/5 or "
                            "1:234/5.6 (zone:net/node or zone:net/node.point, the zone 1 to 4095 "
                            "and the others 0 to 65535)"},
      {"host = 1:65536/5", "line 7: host must be"},
      {"zone = 4096", "line 7: zone must be the zone the outbound holds, 1 to 4095"},
      {"zone = 0", "line 7: zone must be"},
      {"host_key = " + std::string(63, 'a'), "line 7: host_key must be"},
      {"host_key = " + std::string(63, 'a') + "g", "line 7: host_key must be"},
      {"name = " + std::string(33, 'n'), "line 7: the league's name must be 1 to 32"},
      {"name = Caf\xc3\xa9", "line 7: the league's name must be"},
      {"spool =", "line 7: spool must name a folder"},
      {"inbound = " + std::string(1025, 'p'), "line 7: inbound must name a folder"},
      {"colour = blue", "line 7: unknown league setting \"colour\""},
      // A key's control bytes are shown as '?': the line stays one line.
      {"col\rour\x1b[31m = blue", "line 7: unknown league setting \"col?our?[31m\""},
      {"no equals", "line 7: expected key = value in [league]"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("twy.ini", Section(c.line + "\r\n"));
    std::vector<std::string> log;
    EXPECT_FALSE(Load(log)) << c.line;
    ASSERT_EQ(log.size(), 2u) << c.line;
    EXPECT_EQ(log[0].rfind("twy.ini " + c.says, 0), 0u) << log[0];
    EXPECT_NE(log[1].find("cannot be used until they are mended"), std::string::npos);
  }
  TempDir dir;
  dir.Write("twy.ini", "[league]\r\nname = L\r\nboard = 3\r\n");
  std::vector<std::string> log;
  EXPECT_FALSE(Load(log));
  EXPECT_EQ(log, (std::vector<std::string>{"twy.ini: [league] has no host", "twy.ini: [league] has no host_key",
                                           log.back()}));
}

TEST(LeagueSettings, AMemberFolderNamesALeagueAndHoldsLeagueDat) {
  TempDir dir;
  const auto quiet = [](const std::string&) {};
  dir.Write("twy.ini", Section());
  EXPECT_FALSE(league::IsMemberFolder("twy.ini", quiet));  // no packet applied yet
  // league.dat now exists, but its applied sequence is still 0, so the file alone does not make a
  // member.
  league::LeagueState state;
  state.reportSequence = 1;  // a report made before the first market
  dir.Write("league.dat", league::LeagueStateText(state));
  EXPECT_FALSE(league::IsMemberFolder("twy.ini", quiet));
  state.appliedDay = state.appliedSequence = 1;
  dir.Write("league.dat", league::LeagueStateText(state));
  EXPECT_TRUE(league::IsMemberFolder("twy.ini", quiet));
  // An empty file fails at its first line with a FileError, which IsMemberFolder takes as a
  // member's.
  dir.Write("league.dat", "");  // damaged: kept off market days of its own
  EXPECT_TRUE(league::IsMemberFolder("twy.ini", quiet));
  // A faulty setting still keeps the board off market days of its own.
  dir.Write("twy.ini", Section("board = 999\r\n"));
  EXPECT_TRUE(league::IsMemberFolder("twy.ini", quiet));
  // league.dat is still there, but without a league name in twy.ini the folder is a lone board
  // again.
  dir.Write("twy.ini", "credit1 = Sysop\r\n");
  EXPECT_FALSE(league::IsMemberFolder("twy.ini", quiet));
}

}  // namespace

// A member's change may write by name only the league's own files of the
// game folder and the reports in its spool: a record naming any
// other file is none of the folder's. A lone board takes none.
TEST(LeagueSettings, AMembersChangeNamesOnlyTheLeaguesOwnFilesAndItsSpoolsReports) {
  TempDir dir;
  EXPECT_FALSE(league::MemberFolderFiles("twy.ini")) << "a lone board";
  dir.Write("twy.ini", "[league]\r\nname = Harbour League\r\nboard = 2\r\nhost = 1:234/5\r\n"
                       "host_key = " + std::string(64, 'a') + "\r\nspool = ../host/local/out/\r\n");
  const data::NameRule rule = league::MemberFolderFiles("twy.ini");
  ASSERT_TRUE(rule);
  for (const char* accepted :
       {"league/mail.dat", "league/bad/m0200005.twy", "league/bad/m0200005.twy.why",
        "league/out/r0200003.twy", "../host/local/out/r0200003.twy",
        "../host/local/./out/r0200003.twy"})
    EXPECT_TRUE(rule(accepted)) << accepted;
  for (const char* refused :
       {"league/notes.txt", "league/bad/notes.why", "league/out/m0200003.twy",
        "../host/local/out/m0200003.twy", "../host/local/in/r0200003.twy", "r0200003.twy",
        "/etc/r0200003.twy", "league/mail.dat.twy-new", "../host/local/out/r0200003.twy.twy-new"})
    EXPECT_FALSE(rule(refused)) << refused;
}
