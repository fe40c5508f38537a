// A power cut at every call of a change, and again at every call of the
// recovery that follows: what the disk keeps is only what was synced, and
// of what was not, any part (each file's unsynced content whole, cut short
// at half, or lost; a folder's unsynced names kept or lost). Whatever it
// keeps, the next run's recovery must leave the old files or the new ones,
// never a mix, and the new ones once the change has returned. A file that
// recovery leaves alone is whole, old or new, on its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/file_change.h"
#include "data/file_system.h"
#include "tests/support/power_model.h"
#include "tests/support/temp_dir.h"

namespace data {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using testing_support::Disk;
using testing_support::Key;
using testing_support::Look;
using testing_support::PowerCut;
using testing_support::PowerModel;
using testing_support::ReadAll;
using testing_support::Restore;

const std::vector<std::string> kDataFiles = {"stock.dat", "trduser.dat", "dayfile.dat"};

// The files `names` as the game reads them (through their links), "-" for
// one that is missing.
std::vector<std::string> DataSet(const std::vector<std::string>& names) {
  std::vector<std::string> set;
  for (const std::string& name : names)
    set.push_back(fs::exists(name) ? "= " + ReadAll(name) : "-");
  return set;
}

std::string Shown(const std::vector<std::string>& set) {
  std::string shown;
  for (const std::string& file : set) shown += (shown.empty() ? "" : " | ") + file;
  return shown;
}

struct Scenario {
  const char* what;
  std::function<void()> make;  // the folders and files before the change
  std::vector<std::pair<std::string, std::string>> change;
  // Files outside the data files that the record may name (made by name).
  std::vector<std::string> byName = {};
  // Files recovery leaves alone (the sysop's): each must be whole, old or
  // new, on its own.
  std::vector<std::string> others = {};
  // A recorded change made first in the same boot, uncut: the change then
  // goes on from its log, its record giving only the bytes that differ.
  // The set after it is the old set.
  std::vector<std::pair<std::string, std::string>> earlier = {};
  Durability durability = Durability::kSettled;
  bool remembered = false;  // the earlier change's log remembered, as a call does
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"two files, one longer and one shorter, record kept from an earlier change",
       [] {
         std::ofstream("stock.dat") << "stock, old";
         std::ofstream("trduser.dat") << "the players as they were";
         std::ofstream("twy.commit");
       },
       {{"stock.dat", "stock, new and longer"}, {"trduser.dat", "players"}}},
      {"the folder's first change, making a file",
       [] { std::ofstream("stock.dat") << "stock, old"; },
       {{"stock.dat", "stock, new"}, {"dayfile.dat", "the first day"}}},
      {"a linked file in another folder",
       [] {
         fs::create_directory("elsewhere");
         std::ofstream("elsewhere/stock.dat") << "stock, old";
         fs::create_symlink("elsewhere/stock.dat", "stock.dat");
         std::ofstream("trduser.dat") << "players, old";
         std::ofstream("twy.commit");
       },
       {{"stock.dat", "stock, new"}, {"trduser.dat", "players, new"}}},
      {"a file made by name in a folder of its own, known to the record only",
       [] {
         std::ofstream("stock.dat") << "stock, old";
         std::ofstream("twy.commit");
         fs::create_directory("sent");
       },
       {{"sent/m0100001.twy", "a packet"}, {"stock.dat", "stock, new"}},
       {"sent/m0100001.twy"}},
      {"a file recovery leaves alone, beside a data file",
       [] {
         std::ofstream("stock.dat") << "stock, old";
         std::ofstream("mail.dat") << "the mail as it was";
         std::ofstream("twy.commit");
       },
       {{"mail.dat", "mail, new"}, {"stock.dat", "stock, new and longer"}},
       {},
       {"mail.dat"}},
      {"a recorded change going on from an earlier one's log: a row as long, one longer",
       [] {
         std::ofstream("stock.dat") << "ALP,50,up\nBRV,20,down\nCRN,7,up\n";
         std::ofstream("trduser.dat") << "Alice,100\nBob,200\n";
         std::ofstream("twy.commit");
       },
       {{"stock.dat", "ALP,50,up\nBRV,21,down\nCRN,7,up\n"},
        {"trduser.dat", "Alice,95.25\nBob,200\n"}},
       {},
       {},
       {{"stock.dat", "ALP,50,up\nBRV,22,down\nCRN,7,up\n"}, {"trduser.dat", "Alice,90\nBob,200\n"}},
       Durability::kRecorded},
      {"the same, the log remembered from the earlier change, a row shorter",
       [] {
         std::ofstream("stock.dat") << "ALP,50,up\nBRV,20,down\nCRN,7,up\n";
         std::ofstream("trduser.dat") << "Alice,100\nBob,200\n";
         std::ofstream("twy.commit");
       },
       {{"stock.dat", "ALP,50,up\nBRV,2,down\nCRN,7,up\n"}, {"trduser.dat", "Alice,9\nBob,200\n"}},
       {},
       {},
       {{"stock.dat", "ALP,50,up\nBRV,22,down\nCRN,7,up\n"}, {"trduser.dat", "Alice,90\nBob,200\n"}},
       Durability::kRecorded,
       true},
      {"a settled change going on from a recorded one's log, a file it did not name made",
       [] {
         std::ofstream("stock.dat") << "ALP,50,up\nBRV,20,down\n";
         std::ofstream("trduser.dat") << "Alice,100\nBob,200\n";
         std::ofstream("twy.commit");
       },
       {{"trduser.dat", "Alice,100\nBob,250\n"}, {"dayfile.dat", "the first day"}},
       {},
       {},
       {{"stock.dat", "ALP,51,up\nBRV,20,down\n"}, {"trduser.dat", "Alice,100\nBob,210\n"}}},
  };
  return scenarios;
}

// One scenario a test, so that they run side by side.
class PowerCutOfAChange : public ::testing::TestWithParam<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCutOfAChange,
                         ::testing::Range(std::size_t{0}, Scenarios().size()));

TEST_P(PowerCutOfAChange, AtEveryCallOfAChangeOrItsRecoveryTheFilesAreTheOldSetOrTheNew) {
  const Scenario& scenario = Scenarios()[GetParam()];
  SCOPED_TRACE(scenario.what);
  TempDir dir;
  scenario.make();
  std::vector<std::string> folders = {Key(".")};
  for (const char* other : {"elsewhere", "sent"})
    if (fs::exists(other)) folders.push_back(Key(other));
  std::vector<std::string> watched = kDataFiles;
  watched.insert(watched.end(), scenario.byName.begin(), scenario.byName.end());
  const NameRule by_name = [&](const std::string& target) {
    return std::find(scenario.byName.begin(), scenario.byName.end(), target) !=
           scenario.byName.end();
  };
  const auto DataSet = [&] { return data::DataSet(watched); };
  const Disk before = Look(folders);
  std::vector<std::string> old_set = DataSet();
  const std::vector<std::string> old_others = data::DataSet(scenario.others);
  std::vector<std::string> new_set, new_others;
  int change_calls = 0;
  // The earlier change, through `fs`, then the change itself; `memory`
  // lives as long as `fs`, as a call's does.
  const auto make_earlier = [&](FileSystem& fs, LogMemory& memory) {
    if (scenario.earlier.empty()) return;
    FileChange change(fs);
    change.RecoveredBy(kDataFiles, by_name);
    change.SetDurability(Durability::kRecorded);
    if (scenario.remembered) change.RememberLog(memory);
    for (const auto& [path, content] : scenario.earlier) change.Replace(path, content);
    change.Commit();
  };
  const auto make_change = [&](FileChange& change, LogMemory& memory) {
    change.RecoveredBy(kDataFiles, by_name);
    change.SetDurability(scenario.durability);
    if (scenario.remembered) change.RememberLog(memory);
    for (const auto& [path, content] : scenario.change) change.Replace(path, content);
  };
  int earlier_calls = 0;
  if (!scenario.earlier.empty()) {
    PowerModel uncut(before, -1);
    LogMemory memory;
    make_earlier(uncut, memory);
    earlier_calls = uncut.calls();
    old_set = DataSet();
    Restore(folders, before);
  }
  {
    PowerModel uncut(before, -1);
    LogMemory memory;
    make_earlier(uncut, memory);
    const auto log_before = fs::exists(kCommitRecord) ? fs::file_size(kCommitRecord) : 0;
    FileChange change(uncut);
    make_change(change, memory);
    change.Commit();
    if (!scenario.earlier.empty() && scenario.durability == Durability::kRecorded) {
      // The record gives only the bytes that differ from the earlier change's.
      const auto record = fs::file_size(kCommitRecord) - log_before;
      EXPECT_EQ(record, RecordSize(scenario.change, true, scenario.earlier));
      EXPECT_LT(record, RecordSize(scenario.change, true));
    }
    change_calls = uncut.calls();
    new_set = DataSet();
    new_others = data::DataSet(scenario.others);
    Restore(folders, before);
  }
  ASSERT_NE(old_set, new_set);
  int disks = 0, old_sets = 0, new_sets = 0;
  // The next run's recovery, itself cut at call `recovery_cut` (0: uncut)
  // of a run on `disk`; then the run after it.
  const std::function<void(const Disk&, int, bool, const std::string&)> recover =
      [&](const Disk& disk, int recovery_cut, bool returned, const std::string& where) {
        Restore(folders, disk);
        if (recovery_cut > 0) {
          PowerModel model(disk, recovery_cut);
          try {
            FinishChange(kDataFiles, by_name, model);
          } catch (const PowerCut&) {
            for (const Disk& left : model.Disks())
              recover(left, 0, returned, where + ", recovery cut at call " +
                                             std::to_string(recovery_cut));
          }
          return;
        }
        ++disks;
        std::string shown;
        for (const auto& [name, content] : disk)
          shown += " [" + fs::path(name).filename().string() + ": " + std::to_string(content.size()) + "]";
        const std::vector<std::string> others = data::DataSet(scenario.others);
        FinishChange(kDataFiles, by_name);
        EXPECT_EQ(data::DataSet(scenario.others), others) << where << ": recovery touched";
        for (std::size_t i = 0; i < others.size(); ++i) {
          EXPECT_TRUE(others[i] == old_others[i] || others[i] == new_others[i])
              << where << ": " << scenario.others[i] << " torn: " << others[i];
          if (returned) {
            EXPECT_EQ(others[i], new_others[i]) << where << ": a change that returned is lost";
          }
        }
        const std::vector<std::string> set = DataSet();
        EXPECT_TRUE(set == old_set || set == new_set)
            << where << ": a mixed set: " << Shown(set) << " from" << shown;
        if (returned) {
          EXPECT_EQ(set, new_set) << where << ": a change that returned is lost";
        }
        (set == old_set ? old_sets : new_sets) += 1;
        EXPECT_FALSE(ChangeWaiting()) << where;
        if (fs::exists("elsewhere")) {
          EXPECT_TRUE(fs::is_symlink("stock.dat")) << where;
        }
      };
  for (int cut = earlier_calls + 1; cut <= change_calls + 1; ++cut) {
    Restore(folders, before);
    PowerModel model(before, cut);
    LogMemory memory;
    make_earlier(model, memory);
    FileChange change(model);
    make_change(change, memory);
    bool returned = false;
    try {
      change.Commit();
      returned = true;
    } catch (const PowerCut&) {
    }
    ASSERT_EQ(returned, cut > change_calls);
    const std::string where = "cut at call " + std::to_string(cut) + " of " +
                              std::to_string(change_calls);
    for (const Disk& left : model.Disks()) {
      recover(left, 0, returned, where);
      // Recovery's own calls, each cut in turn.
      int recovery_calls = 0;
      {
        Restore(folders, left);
        PowerModel count(left, -1);
        FinishChange(kDataFiles, by_name, count);
        recovery_calls = count.calls();
      }
      for (int again = 1; again <= recovery_calls; ++again) recover(left, again, returned, where);
    }
  }
  EXPECT_GT(old_sets, 0);
  EXPECT_GT(new_sets, 0);
  RecordProperty(std::string("disks, ") + scenario.what, disks);
}

// Changes whose files are only recorded, each carrying the files of the
// ones before that it does not change, then settled at the end as a call
// does; or a settled change among them, as the sysop's tool makes during a
// call. A cut anywhere must leave the set before the step it cut or after
// it, and every step that returned must stand.
struct Step {
  std::vector<std::pair<std::string, std::string>> change;  // empty: settle
  Durability durability = Durability::kRecorded;
  std::size_t logLimit = 1024 * 1024;
  // The sysop's hand edit between calls: each file written and synced by
  // an editor, with no change of the game's.
  bool byHand = false;
  bool anotherNode = false;  // made by another node: this run's memory of the log is not its
};

void Edit(FileSystem& fs, const std::string& path, const std::string& content) {
  const int fd = fs.Open(path, O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(fs.Write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  fs.DataSync(fd);
  fs.Close(fd);
}

// A recovery run in the boot of the model that cut: the machine went on,
// and its disk was put back as the cut left it (a snapshot, a resumed
// virtual machine, a folder copied back).
class SameBoot final : public FileSystem {
 public:
  explicit SameBoot(std::string boot) : boot_(std::move(boot)) {}
  std::string BootId() override { return boot_; }

 private:
  std::string boot_;
};

// `memory`: what the run remembers of the log from step to step, as a call
// does; none, as the sysop's tool runs.
void RunStep(FileSystem& fs, const Step& step, LogMemory* memory) {
  if (step.anotherNode) memory = nullptr;
  if (step.byHand) {
    for (const auto& [path, content] : step.change) Edit(fs, path, content);
    return;
  }
  if (step.change.empty()) {
    SettleChanges(kDataFiles, {}, fs, kCommitRecord, memory);
    return;
  }
  FileChange change(fs);
  change.RecoveredBy(kDataFiles);
  change.SetDurability(step.durability);
  change.SetLogLimit(step.logLimit);
  if (memory) change.RememberLog(*memory);
  for (const auto& [path, content] : step.change) change.Replace(path, content);
  change.Commit();
}

TEST(PowerCut, RecordedChangesHoldTheirFilesUntilSettledWhereverTheCutFalls) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } sequences[] = {
      {"recorded changes, each carrying the files before, then settled",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}},
        {{{"stock.dat", "stock two, and longer"}}},
        {{{"dayfile.dat", "the first day"}, {"trduser.dat", "p3"}}},
        {}}},
      {"a log grown past its limit starts anew",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}, Durability::kRecorded, 200},
        {{{"stock.dat", "stock two"}}, Durability::kRecorded, 200},
        {}}},
      {"another node's recorded change between this run's",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}},
        {.change = {{"trduser.dat", "players two"}}, .anotherNode = true},
        {{{"stock.dat", "stock three"}}},
        {}}},
      {"a settled change between recorded ones",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}},
        {{{"trduser.dat", "players two"}}, Durability::kSettled},
        {{{"stock.dat", "stock three"}}},
        {}}},
      {"a call's changes settled, then the sysop's hand edit",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}},
        {{{"stock.dat", "stock two, and longer"}}},
        {},
        {.change = {{"stock.dat", "stock as the sysop wrote it"}}, .byHand = true}}},
      {"a settled change, then the sysop's hand edit",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}, Durability::kSettled},
        {.change = {{"trduser.dat", "players by hand"}}, .byHand = true}}},
  };
  // Each sequence twice: the log read at each step, and remembered from
  // step to step as a call remembers it.
  for (std::size_t run = 0; run < 2 * std::size(sequences); ++run) {
    const auto& sequence = sequences[run / 2];
    const bool remembered = run % 2 == 1;
    SCOPED_TRACE(sequence.what);
    SCOPED_TRACE(remembered ? "the log remembered from step to step" : "the log read at each step");
    TempDir dir;
    std::ofstream("stock.dat") << "stock, old";
    std::ofstream("trduser.dat") << "the players as they were";
    std::ofstream("twy.commit");
    const std::vector<std::string> folders = {Key(".")};
    const Disk before = Look(folders);
    // sets[i]: the files after step i; sets[0] before any.
    std::vector<std::vector<std::string>> sets = {DataSet(kDataFiles)};
    int calls = 0;
    {
      PowerModel uncut(before, -1);
      LogMemory memory;
      for (const Step& step : sequence.steps) {
        RunStep(uncut, step, remembered ? &memory : nullptr);
        sets.push_back(DataSet(kDataFiles));
      }
      calls = uncut.calls();
      EXPECT_FALSE(ChangeWaiting(kCommitRecord, uncut));
      EXPECT_EQ(fs::file_size("twy.commit"), 0u) << "the settled log is emptied";
    }
    int disks = 0;
    for (int cut = 1; cut <= calls + 1; ++cut) {
      Restore(folders, before);
      PowerModel model(before, cut);
      LogMemory memory;
      std::size_t step = 0;
      try {
        for (; step < sequence.steps.size(); ++step)
          RunStep(model, sequence.steps[step], remembered ? &memory : nullptr);
      } catch (const PowerCut&) {
      }
      // Cut in step `step` (0-based), or after the last one.
      const std::size_t done = step;
      // A hand edit cut part way is torn by the editor, not the game.
      if (done < sequence.steps.size() && sequence.steps[done].byHand) continue;
      const std::vector<std::string>& earlier = sets[done];
      const std::vector<std::string>& later = sets[std::min(done + 1, sets.size() - 1)];
      const std::string where = "cut at call " + std::to_string(cut) + ", in step " +
                                std::to_string(done + 1);
      // Recovery's own cuts are the test above's: a log's recovery is the
      // same whichever step left it.
      // Recovered in a new boot, and in the same one over a disk put back.
      for (const Disk& disk : model.Disks()) {
        for (const bool same_boot : {false, true}) {
          ++disks;
          Restore(folders, disk);
          SameBoot boot(same_boot ? model.boot() : "the next boot");
          FinishChange(kDataFiles, boot);
          const std::vector<std::string> set = DataSet(kDataFiles);
          EXPECT_TRUE(set == earlier || set == later)
              << where << (same_boot ? ", the same boot" : "") << ": " << Shown(set);
          EXPECT_FALSE(ChangeWaiting(kCommitRecord, boot)) << where;
        }
      }
    }
    RecordProperty(std::string("disks, ") + sequence.what + (remembered ? ", remembered" : ""),
                   disks);
  }
}

}  // namespace
}  // namespace data
