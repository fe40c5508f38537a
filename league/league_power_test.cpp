// A power cut at every call of a league day and of a member's receive:
// whatever the disk kept, the next run's recovery (in a new boot, or in the
// same boot over a disk put back as the cut left it) leaves the league
// folder, or the member's game folder, as before the step or as after it,
// never a mix, and as after it once the step has returned.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/file_change.h"
#include "game/shared_tables.h"
#include "league/host.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/member.h"
#include "tests/support/commit_file.h"
#include "tests/support/power_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Disk;
using testing_support::Key;
using testing_support::PowerCut;
using testing_support::PowerModel;

constexpr const char* kLeague = "Harbour League";

// A recovery run in a boot named as given: the model's own (the machine
// went on, and its disk was put back as the cut left it) or another.
class InBoot final : public data::FileSystem {
 public:
  explicit InBoot(std::string boot) : boot_(std::move(boot)) {}
  std::string BootId() override { return boot_; }

 private:
  std::string boot_;
};

// Every disk a cut at any call of `step` leaves, recovered by `recover` in
// a new boot and in the same one: `look` must find the state before or
// after, and after once the step returned. Returns the disks tried.
int CutEverywhere(const std::vector<std::string>& folders, const std::function<void()>& restore,
                  const std::function<void(data::FileSystem&)>& step,
                  const std::function<void(data::FileSystem&)>& recover,
                  const std::function<std::string()>& look) {
  restore();
  const Disk before = testing_support::Look(folders);
  const std::string old_state = look();
  int calls = 0;
  std::string new_state;
  {
    PowerModel uncut(before, -1);
    step(uncut);
    calls = uncut.calls();
    new_state = look();
  }
  EXPECT_NE(old_state, new_state);
  int disks = 0, old_sets = 0;
  for (int cut = 1; cut <= calls + 1; ++cut) {
    testing_support::Restore(folders, before);
    restore();
    PowerModel model(before, cut);
    bool returned = false;
    try {
      step(model);
      returned = true;
    } catch (const PowerCut&) {
    }
    for (const Disk& disk : model.Disks()) {
      for (const bool same_boot : {false, true}) {
        ++disks;
        testing_support::Restore(folders, disk);
        restore();
        InBoot boot(same_boot ? model.boot() : "the next boot");
        recover(boot);
        const std::string state = look();
        const std::string where = "cut at call " + std::to_string(cut) + " of " +
                                  std::to_string(calls) + (same_boot ? ", the same boot" : "");
        EXPECT_TRUE(state == old_state || state == new_state) << where << ": a mixed state";
        if (returned) {
          EXPECT_EQ(state, new_state) << where << ": a step that returned is lost";
        }
        if (state == old_state) ++old_sets;
      }
    }
  }
  EXPECT_GT(old_sets, 0);
  return disks;
}

// The league folder of the small world with board 2, its first day run.
struct LeaguePower : ::testing::Test {
  void SetUp() override {
    dir.CopyFrom(fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    data::StockTable stocks = data::ReadStockFile();
    for (data::Stock& stock : stocks) stock.sharesHeld = "0";
    testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
    testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(data::PlayerTable{}));
    for (const char* sub : {league::kSentFolder, league::kReportsFolder}) fs::create_directory(sub);
    league::WriteSecretKeyFile(league::kHostKeyFile, host.secretKey);
    dir.Write(league::kHostFile, league::HostStateText({kLeague, 0, 0, "", 0}));
    dir.Write(league::kMembersFile,
              league::MembersText({{2, "Harbour BBS", "1:234/5", board.publicKey}}));
    dir.Write(league::kAllotmentsFile, "");
    dir.Write(league::kEventsFile, "");
    ASSERT_TRUE(Day("01-05-2027", data::SystemFileSystem()));
  }

  std::optional<league::LeagueDayResult> Day(const std::string& date, data::FileSystem& fs) {
    t.clock.date = date;
    t.random.draws.assign(31, 0.5);
    t.random.draws[0] = 9.5 / 90;
    t.random.used = 0;
    t.game.fileSystem = &fs;
    return league::LeagueDay(t.game, 1);
  }

  // The folder's files as the league reads them, sent/ included.
  std::string LeagueState() const {
    std::string all;
    for (const char* file : {league::kHostFile, league::kAllotmentsFile, league::kEventsFile,
                             league::kMembersFile, data::kStockFile, data::kDayFile})
      all += std::string(file) + ":" + dir.Read(file);
    std::vector<std::string> sent;
    for (const auto& entry : fs::directory_iterator(league::kSentFolder))
      sent.push_back(entry.path().string());
    std::sort(sent.begin(), sent.end());
    for (const std::string& path : sent) all += path + ":" + dir.Read(path);
    return all;
  }

  testing_support::TempDir dir;
  testing_support::TestGame t;
  league::KeyPair host = league::MakeKeyPair();
  league::KeyPair board = league::MakeKeyPair();
};

TEST_F(LeaguePower, ALeagueDayCutAnywhereIsRecoveredOldOrNew) {
  const std::vector<std::string> folders = {Key("."), Key(league::kSentFolder),
                                            Key(league::kReportsFolder)};
  // The key is never written; put back, it keeps its owner-only mode.
  const std::string key = dir.Read(league::kHostKeyFile);
  const auto restore = [&] {
    dir.Write(league::kHostKeyFile, key);
    ASSERT_EQ(chmod(league::kHostKeyFile, 0600), 0);
  };
  const int disks = CutEverywhere(
      folders, restore, [&](data::FileSystem& fs) { Day("01-06-2027", fs); },
      [](data::FileSystem& fs) { league::LeagueLock lock(std::chrono::seconds(5), fs); },
      [&] { return LeagueState(); });
  RecordProperty("disks", disks);
}

// A member's game folder (the small world) applying the league's market of
// its second day, the board's first, under the cut.
TEST_F(LeaguePower, AReceiveCutAnywhereIsRecoveredOldOrNew) {
  ASSERT_TRUE(Day("01-06-2027", data::SystemFileSystem()));
  const std::string text = dir.Read(std::string(league::kSentFolder) + "/m0200002.twy");
  const league::MarketPacket packet = league::ReadMarketPacket(text, host.publicKey);
  testing_support::TempDir member;
  member.CopyFrom(fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  testing_support::TestGame m;
  m.game.tablesInFiles = true;
  const auto look = [&] {
    std::string all;
    for (const char* file :
         {data::kStockFile, data::kPlayerFile, data::kDayFile, league::kLeagueFile})
      all += std::string(file) + ":" + (member.Exists(file) ? member.Read(file) : "-");
    return all;
  };
  const int disks = CutEverywhere(
      {Key(".")}, [] {},
      [&](data::FileSystem& fs) {
        m.game.fileSystem = &fs;
        league::ApplyMarketPacket(m.game, packet, nullptr, league::SignatureText(text));
      },
      [](data::FileSystem& fs) { data::FinishChange(game::ChangeFiles(), fs); }, look);
  RecordProperty("disks", disks);
}

}  // namespace
