// twy.ini: the credit lines and what is reported about the file.
#include "flow/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

TEST(Settings, CreditsAreReadCutAtTwentyOneColumnsAndTheCutIsLogged) {
  testing_support::TempDir dir;
  dir.Write("twy.ini",
            "; Tradewyn settings\r\n"
            "[title]\r\n"
            "credit1 = Sysop: Ada Lovelace\r\n"
            "credit3=A line far longer than the panel\r\n"
            "credit5 =\tCaf\xc3\xa9 BBS\r\n"
            "colour = blue\r\n"
            "no equals sign here\r\n"
            "credit4 = Twenty-one columns ok\r\n");
  std::vector<std::string> log;
  const flow::Settings s =
      flow::LoadSettings("twy.ini", [&](const std::string& event) { log.push_back(event); });
  EXPECT_EQ(s.credits[0], "Sysop: Ada Lovelace");
  EXPECT_EQ(s.credits[2], "A line far longer tha");
  EXPECT_EQ(s.credits[4], "Caf\x82 BBS");  // UTF-8 text shown in CP437
  EXPECT_EQ(s.credits[3], "Twenty-one columns ok");  // the whole width: kept, not logged
  EXPECT_EQ(s.credits[1], flow::LoadSettings("missing.ini", [](const std::string&) {}).credits[1]);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "twy.ini line 4: credit3 is longer than 21 columns and was cut",
                     "twy.ini line 6: unknown setting \"colour\" ignored",
                     "twy.ini line 7: expected key = value, ignored"}));
}

TEST(Settings, MissingFileGivesDefaultsThatFitThePanel) {
  testing_support::TempDir dir;
  bool logged = false;
  const flow::Settings s = flow::LoadSettings("twy.ini", [&](const std::string&) { logged = true; });
  EXPECT_FALSE(logged);
  for (const std::string& credit : s.credits) {
    EXPECT_FALSE(credit.empty());
    EXPECT_LE(credit.size(), flow::kCreditWidth);
  }
}

// Control bytes show as '?'. A twy.ini saved in Latin-1, or cut inside a
// character: each bad piece shows as one '?', and the text after it stays.
TEST(Settings, ControlBytesAndTextThatIsNoUtf8ShowAsQuestionMarks) {
  // Each value stands at the index of its key, credit1 at 0. In the first case the value itself
  // holds "=", so only the first one on the line may split it.
  const struct {
    const char* ini;
    std::vector<std::string> credits;
  } cases[] = {
      {"credit1 = \x1b[2J\x1b]52;c;aGk=\x07!\r\ncredit2 = a\x7f\tb\r\n",
       {"?[2J?]52;c;aGk=?!", "a??b"}},
      {"credit1 = Caf\xe9 Bourse\ncredit2 = Ren\xe9 Smith\ncredit3 = Caf\xc3\n",
       {"Caf? Bourse", "Ren? Smith", "Caf?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    testing_support::TempDir dir;
    dir.Write("twy.ini", c.ini);
    const flow::Settings s = flow::LoadSettings("twy.ini", [](const std::string&) {});
    // Only the credits a case lists are compared; the rest keep their defaults.
    for (std::size_t i = 0; i < c.credits.size(); ++i) EXPECT_EQ(s.credits[i], c.credits[i]);
  }
}

// A twy.ini that could never end is refused before it is read: one line to
// the log, and the built-in credits.
TEST(Settings, FileThatIsNoPlainFileOrTooLargeGivesTheDefaults) {
  const auto defaults = flow::LoadSettings("missing.ini", [](const std::string&) {}).credits;
  // Opening a pipe without a writer blocks and /dev/zero never ends, so a lost check would show as
  // a hang, not a failed expectation.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"is a device", [] { std::filesystem::create_symlink("/dev/zero", "twy.ini"); }},
      {"is a named pipe", [] { mkfifo("twy.ini", 0644); }},
      {"is a folder", [] { std::filesystem::create_directory("twy.ini"); }},
      {"is 65537 bytes", [] {
         { std::ofstream("twy.ini") << "credit1 = x\n"; }
         // One byte over the limit of 65536. The file still starts with a valid credit1, so
         // reading it anyway would give "x" and fail the comparison with the defaults.
         std::filesystem::resize_file("twy.ini", 64 * 1024 + 1);
       }},
  };
  for (const auto& [says, make] : cases) {
    testing_support::TempDir dir;
    make();
    std::vector<std::string> log;
    const flow::Settings s =
        flow::LoadSettings("twy.ini", [&](const std::string& event) { log.push_back(event); });
    EXPECT_EQ(s.credits, defaults) << says;
    // Stops here on an empty log, since log[0] is read next.
    ASSERT_EQ(log.size(), 1u) << says;
    // rfind from position 0 matches only a prefix, leaving the rest of the message free.
    EXPECT_EQ(log[0].rfind(std::string("twy.ini: ") + says, 0), 0u) << log[0];
  }
}

}  // namespace
