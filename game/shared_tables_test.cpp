// Changes against the files other nodes share: what another node changed is
// taken, what this call holds is kept, a held lock is waited for, and a lock
// that stays held hands the caller back.
#include "game/shared_tables.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/data_files.h"
#include "data/data_lock.h"
#include "data/file_change.h"
#include "game/failure.h"
#include "game/game.h"
#include "game/record_changes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::TestGame;

struct SharedTables : ::testing::Test {
  void SetUp() override {
    dir.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    t.game.tablesInFiles = true;
    t.game.callerName = "Alice Smith";
    game::RefreshTables(t.game);
    ASSERT_EQ(t.game.callerRow, 1);
  }
  // Another node's change, written as the game writes one.
  static void OtherNodeSets(const std::string& bob_cash, const std::string& alpha_price) {
    data::PlayerTable players = data::ReadPlayerFile();
    players.rows[1].cash = bob_cash;
    data::StockTable stocks = data::ReadStockFile();
    stocks[0].price = alpha_price;
    data::FileChange change;
    change.RecoveredBy(game::ChangeFiles());
    change.Replace(data::kPlayerFile, data::PlayerFileText(players));
    change.Replace(data::kStockFile, data::StockFileText(stocks));
    change.Commit();
  }
  TempDir dir;
  TestGame t;
};

TEST_F(SharedTables, RowsAnotherNodeChangedAreTakenAndTheCallsOwnKeepTheirTexts) {
  // This call's change: a number text with its leading blank, which a read
  // of the file would drop.
  game::ChangeTables(t.game, game::kLocWriteSale, [&] {
    t.game.Caller().cash = " 2600.5";
    return game::Touches::kStockAndPlayers;
  });
  t.game.NetWorth(1) = 1234.5f;  // the menu's own figure for the caller
  const float bob_worth = t.game.NetWorth(2);
  OtherNodeSets("99", "20");

  game::RefreshTables(t.game);
  EXPECT_EQ(t.game.Caller().cash, " 2600.5");
  EXPECT_EQ(t.game.NetWorth(1), 1234.5f);
  EXPECT_EQ(t.game.Row(2).cash, "99");
  EXPECT_EQ(t.game.Stock(1).price, "20");
  // Bob's row changed: his net worth is worked out again at today's prices,
  // 99 in cash, 10 Charlie at 15 and 300 Golf at 35.
  EXPECT_NE(t.game.NetWorth(2), bob_worth);
  EXPECT_EQ(t.game.NetWorth(2), 10749.0f);
}

TEST_F(SharedTables, AChangeWaitsForAnotherNodesWriteAndIsMadeOnTheFilesItLeft) {
  data::DataLock other("twy.lck");
  ASSERT_TRUE(other.Acquire(0ms));
  std::thread node([&] {
    std::this_thread::sleep_for(30ms);
    OtherNodeSets("99", "20");
    other.Release();
  });
  game::ChangeTables(t.game, game::kLocWriteSale, [&] {
    t.game.Caller().cash = "1";
    return game::Touches::kStockAndPlayers;
  });
  node.join();
  const data::PlayerTable players = data::ReadPlayerFile();
  EXPECT_EQ(players.rows[0].cash, "1");
  EXPECT_EQ(players.rows[1].cash, "99");  // not lost
  EXPECT_EQ(data::ReadStockFile()[0].price, "20");
}

TEST_F(SharedTables, ALockThatStaysHeldHandsTheCallerBackAndWritesNothing) {
  const std::string players_before = dir.Read("trduser.dat");
  data::DataLock stuck("twy.lck");
  ASSERT_TRUE(stuck.Acquire(0ms));
  t.game.lockLimit = 50ms;
  try {
    game::ChangeTables(t.game, game::kLocWriteSale, [&] {
      ADD_FAILURE() << "changed without the lock";
      return game::Touches::kStockAndPlayers;
    });
    ADD_FAILURE() << "not handed back";
  } catch (const door::ProgramEnd& end) {
    EXPECT_EQ(end.status, game::kMarketBusyStatus);
  }
  const std::string said = t.door.AllTexts().back();
  EXPECT_EQ(said, "The market is still busy. Please try again in a few minutes.");
  EXPECT_LE(said.size(), 80u);
  EXPECT_EQ(t.door.returns, 1);
  EXPECT_EQ(dir.Read("trduser.dat"), players_before);
}

// Names every file a change opens to write, and every file it writes bytes
// into.
class CountingFileSystem final : public data::FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    // The lock file is opened for writing at every take: no data written.
    if ((flags & O_ACCMODE) != O_RDONLY && !path.ends_with("lck")) opened.insert(path);
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    written.insert(paths_.at(fd));
    return FileSystem::Write(fd, bytes, size);
  }
  int Close(int fd) override {
    paths_.erase(fd);
    return FileSystem::Close(fd);
  }
  std::set<std::string> opened, written;

 private:
  std::map<int, std::string> paths_;
};

TEST_F(SharedTables, AChangeWritesOnlyTheFilesWhoseBytesItChangesAndRecordingNothingNew) {
  CountingFileSystem files;
  t.game.fileSystem = &files;
  const std::string stocks_before = dir.Read("stock.dat");
  // Nothing changed: nothing written, though the change names two files.
  game::ChangeTables(t.game, game::kLocWritePurchase, [] { return game::Touches::kStockAndPlayers; });
  game::ChangeTables(t.game, game::kLocWriteLogon, [] { return game::Touches::kAllThree; });
  EXPECT_TRUE(files.opened.empty());
  // Only the player file changes: the stock file is left as it is.
  game::ChangeTables(t.game, game::kLocWriteSale, [&] {
    t.game.Caller().cash = "2600";
    return game::Touches::kStockAndPlayers;
  });
  // The commit record and the one file it carries.
  EXPECT_EQ(files.written, (std::set<std::string>{data::kCommitRecord, "trduser.dat"}));
  EXPECT_EQ(dir.Read("stock.dat"), stocks_before);
  EXPECT_NE(dir.Read("trduser.dat").find("Alice Smith,2600,"), std::string::npos);
  // On the way out the files already hold what this call has.
  files.opened.clear();
  game::RecordChanges(t.game);
  EXPECT_TRUE(files.opened.empty());
  EXPECT_EQ(t.door.AllTexts().back(), "Recording changes...");
}

// Another node's change of the same size, in a process of its own, right
// after this call read the file (within the same tick of the clock, mostly):
// the next lock take must see it.
TEST_F(SharedTables, AnotherNodesSameSizeChangeRightAfterAReadIsTaken) {
  for (int round = 0; round < 40; ++round) {
    const std::string price = std::to_string(11 + round % 80);
    const std::string stocks = dir.Read("stock.dat");
    const std::size_t at = stocks.find(",10,");  // the high price of stock 1
    ASSERT_NE(at, std::string::npos);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open("stock.dat", O_WRONLY);
      _exit(fd >= 0 && pwrite(fd, price.data(), 2, static_cast<off_t>(at + 1)) == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0);
    game::RefreshTables(t.game);
    ASSERT_EQ(t.game.Stock(1).highPrice, price) << "round " << round;
    // Put back, by this call's own change of the same size.
    game::ChangeTables(t.game, game::kLocWriteSale, [&] {
      t.game.Stock(1).highPrice = "10";
      return game::Touches::kStockAndPlayers;
    });
    if (round % 2 == 0) std::this_thread::sleep_for(6ms);
    game::RefreshTables(t.game);
  }
}

// Opens of the two tables a trade writes, for reading.
class TableReads final : public data::FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    if ((flags & O_ACCMODE) == O_RDONLY && (path == data::kStockFile || path == data::kPlayerFile))
      ++reads;
    if (path.ends_with("lck")) ++takes;
    return FileSystem::Open(path, flags, mode);
  }
  int reads = 0;
  int takes = 0;  // of the data lock
};

// What a change wrote is not read back at the next lock takes, right after
// it (in the same tick of the file clock) as later: the files are as this
// call left them.
TEST_F(SharedTables, TheFilesAChangeWroteAreNotReadAgainWhileAsItLeftThem) {
  TableReads files;
  t.game.fileSystem = &files;
  t.game.changeDurability = data::Durability::kRecorded;
  for (int trade = 0; trade < 10; ++trade) {
    game::ChangeTables(t.game, game::kLocWriteSale, [&] {
      t.game.Caller().cash = std::to_string(2600 + trade);
      t.game.Stock(1).price = std::to_string(11 + trade);
      return game::Touches::kStockAndPlayers;
    });
    files.reads = 0;
    game::RefreshTables(t.game);
    game::ChangeTables(t.game, game::kLocWritePurchase, [] { return game::Touches::kNothing; });
    if (trade % 2) std::this_thread::sleep_for(6ms);
    game::RefreshTables(t.game);
    EXPECT_EQ(files.reads, 0) << "trade " << trade;
  }
  game::SettleChanges(t.game);
  EXPECT_EQ(std::filesystem::file_size(data::kCommitRecord), 0u);
  EXPECT_EQ(data::ReadStockFile()[0].price, "20");
}

// A screen that only reads takes no lock while no file changed since this
// call read or wrote it; another node's change is seen and taken under the
// lock.
TEST_F(SharedTables, AScreenThatOnlyReadsTakesNoLockWhileNoFileChanged) {
  TableReads files;
  t.game.fileSystem = &files;
  std::this_thread::sleep_for(30ms);  // many ticks of any clock past the files' copy
  game::RefreshTables(t.game);       // reads them once more, now vouched for
  files.takes = 0;
  game::RefreshTables(t.game);
  game::ChangeTables(t.game, game::kLocWriteSale, [&] {
    t.game.Caller().cash = "2600";
    return game::Touches::kStockAndPlayers;
  });
  EXPECT_EQ(files.takes, 1);
  game::RefreshTables(t.game);
  EXPECT_EQ(files.takes, 1) << "a refresh right after this call's own change";
  OtherNodeSets("99", "20");
  game::RefreshTables(t.game);
  EXPECT_EQ(files.takes, 2);
  EXPECT_EQ(t.game.Row(2).cash, "99");
  EXPECT_EQ(t.game.Caller().cash, "2600");
}

// A change that would do nothing, while no file changed, takes no lock and
// runs nothing; one that would, or any after another node's change, is made
// under the lock as ChangeTables makes it.
TEST_F(SharedTables, AChangeThatWouldDoNothingTakesNoLockWhileNoFileChanged) {
  TableReads files;
  t.game.fileSystem = &files;
  std::this_thread::sleep_for(30ms);  // past the files' clock tick
  game::RefreshTables(t.game);
  files.takes = 0;
  int applied = 0;
  const auto apply = [&] {
    ++applied;
    return game::Touches::kNothing;
  };
  game::ChangeTablesIfNeeded(
      t.game, game::kLocWriteSale, [] { return false; }, apply);
  EXPECT_EQ(files.takes, 0);
  EXPECT_EQ(applied, 0);
  game::ChangeTablesIfNeeded(
      t.game, game::kLocWriteSale, [] { return true; }, apply);
  EXPECT_EQ(files.takes, 1);
  EXPECT_EQ(applied, 1);
  OtherNodeSets("99", "20");
  game::ChangeTablesIfNeeded(
      t.game, game::kLocWriteSale, [] { return false; }, apply);
  EXPECT_EQ(files.takes, 2);
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(t.game.Row(2).cash, "99");
  EXPECT_FALSE(game::TablesDifferFromFiles(t.game));
  t.game.Caller().cash = "2601";
  EXPECT_TRUE(game::TablesDifferFromFiles(t.game));
}

// Each sync and each take of the lock, in order, by file name.
class SyncOrder final : public data::FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0) names_[fd] = path;
    if (fd >= 0 && path.ends_with("lck")) events.push_back("lock");
    return fd;
  }
  int DataSync(int fd) override {
    events.push_back("sync " + names_[fd]);
    return FileSystem::DataSync(fd);
  }
  std::vector<std::string> events;

 private:
  std::map<int, std::string> names_;
};

// The files a call changed go to the disk before it takes the lock to settle
// them, so that the settling under the lock finds them clean; the settling
// still syncs every file and empties the record.
TEST_F(SharedTables, TheFilesACallChangedAreSyncedBeforeTheLockToSettleThem) {
  SyncOrder files;
  t.game.fileSystem = &files;
  t.game.changeDurability = data::Durability::kRecorded;
  game::ChangeTables(t.game, game::kLocWriteSale, [&] {
    t.game.Caller().cash = "2600";
    t.game.Stock(1).price = "12";
    return game::Touches::kStockAndPlayers;
  });
  files.events.clear();
  game::SettleChanges(t.game);
  const std::vector<std::string>& e = files.events;
  const auto lock = std::find(e.begin(), e.end(), "lock");
  ASSERT_NE(lock, e.end());
  for (const std::string file : {data::kStockFile, data::kPlayerFile}) {
    EXPECT_NE(std::find(e.begin(), lock, "sync " + file), lock) << file << " before the lock";
    EXPECT_NE(std::find(lock, e.end(), "sync " + file), e.end()) << file << " under the lock";
  }
  EXPECT_EQ(std::find(e.begin(), lock, std::string("sync ") + data::kDayFile), lock)
      << "a file the call did not change waits for the settling";
  EXPECT_EQ(std::filesystem::file_size(data::kCommitRecord), 0u);
}

}  // namespace
