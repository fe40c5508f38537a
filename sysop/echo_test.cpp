// What the tool echoes back (names, folders, what the files hold) reaches
// the sysop's terminal with its control bytes as '?', and every message is
// one line: a name cannot colour the terminal or split a line in two.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "league/keys.h"
#include "tests/support/league_tool.h"
#include "tests/support/sysop_folder.h"

namespace {

namespace fs = std::filesystem;
using sysop_testing::FixturePath;
using sysop_testing::GameFolder;
using sysop_testing::Has;
using sysop_testing::KeyIn;

// Whether `text` holds no control byte but the line ends.
bool OnlyLineEnds(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c != '\n' && (byte < 0x20 || byte == 0x7F);
  });
}

std::size_t LinesIn(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Echo, ABoardNameWithAnEscapeIsShownWithoutIt) {
  GameFolder folder;
  ASSERT_EQ(folder.Run({"-w", "host", "league", "create", "Harbour League", "--from",
                        FixturePath("world")})
                .status,
            0);
  const std::string key = league::PublicKeyText(league::MakeKeyPair().publicKey);
  const auto red = folder.Run({"-w", "host", "league", "add-board", "3", "Far\x1b[31mShore",
                               "1:234/6", key});
  EXPECT_EQ(red.status, 2);
  EXPECT_EQ(red.err,
            "tradewyn-sysop league: \"Far?[31mShore\" is no board name: 1 to 30 characters, no "
            "comma, no blank at either end; see 'tradewyn-sysop league --help'\n");
  const auto split = folder.Run({"-w", "host", "league", "add-board", "3", "Far\nShore",
                                 "1:234/6", key});
  EXPECT_EQ(split.status, 2);
  EXPECT_TRUE(Has(split.err, "\"Far?Shore\" is no board name")) << split.err;
  EXPECT_EQ(LinesIn(split.err), 1u) << split.err;
}

// Each command echoes the hostile text once, cleaned, on lines of its own.
TEST(Echo, EveryEchoedTextIsCleanedAndStaysOnItsLine) {
  // A player's name with a clear screen, as a damaged trduser.dat holds it.
  GameFolder lone;
  std::string players = lone.dir.Read("trduser.dat");
  const std::size_t at = players.find("Bob Jones");
  ASSERT_NE(at, std::string::npos);
  players.replace(at, 9, "Bob\x1b[2JJones");
  lone.dir.Write("trduser.dat", players);
  struct Case {
    std::vector<std::string> args;
    const char* shown;  // the echo as it must be seen
  };
  const Case lone_cases[] = {
      {{"players"}, "Bob?[2JJones"},
      {{"players", "--csv"}, "Bob?[2JJones"},
      {{"-w", "no\x1b[2Jsuch", "players"}, "no?[2Jsuch"},
      {{"delete", "Ann\x1b[2J\nLee"}, "Ann?[2J?Lee"},
  };
  for (const Case& c : lone_cases) {
    const auto result = lone.Run(c.args);
    const std::string all = result.out + result.err;
    EXPECT_TRUE(Has(all, c.shown)) << c.shown << ":\n" << all;
    EXPECT_TRUE(OnlyLineEnds(all)) << c.shown << ":\n" << all;
  }

  // A member board and its host, with a folder whose name holds a colour.
  GameFolder member;
  const auto made = member.Run({"-w", "host", "league", "create", "Harbour League", "--from",
                                FixturePath("world")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string host_key = KeyIn(made.out);
  ASSERT_EQ(member.Run({"league", "join", "Harbour League", "2", "1:234/5", host_key}).status, 0);
  fs::create_directory("out\x1b[31m");
  member.dir.Write("out\x1b[31m/m0300001.twy", "another board's");
  const Case league_cases[] = {
      {{"league", "join", "Bad\x1b]52;c;eA==\x07", "2", "1:234/5", host_key},
       "\"Bad?]52;c;eA==?\" is no league name"},
      {{"league", "send", "out\x1b[31m"}, "/out?[31m/r0200001.twy\n"},
      {{"league", "receive", "out\x1b[31m"}, "packets for other boards in "},
      {{"league", "receive", "out\x1b[31m"}, "/out?[31m\n"},
      {{"-w", "host", "league", "add-board", "3", "Far\x1b[31mShore", "1:234/6", "00"},
       "Far?[31mShore"},
      {{"-w", "host", "league", "send", "out\x1b[31m"}, "no league day has run yet"},
  };
  for (const Case& c : league_cases) {
    const auto result = member.Run(c.args);
    const std::string all = result.out + result.err;
    EXPECT_TRUE(Has(all, c.shown)) << c.shown << ":\n" << all;
    EXPECT_TRUE(OnlyLineEnds(all)) << c.shown << ":\n" << all;
  }
}

}  // namespace
