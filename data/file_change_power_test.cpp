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
#include "tests/support/temp_dir.h"

namespace data {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct PowerCut {};

// What lies on the disk of the folders a change touches: each name and the
// content its file holds. A link is not a name here: it is never written.
using Disk = std::map<std::string, std::string>;

std::string Key(const std::string& path) {
  std::string key = fs::absolute(path).lexically_normal().generic_string();
  if (key.size() > 1 && key.back() == '/') key.pop_back();  // a folder: "." ends in one
  return key;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real calls, with a model of what the disk holds beside what the
// program sees: a file's content reaches the disk at its sync, a name at
// its folder's. The call numbered `cut_at` never happens.
class PowerModel final : public FileSystem {
 public:
  PowerModel(const Disk& disk, int cut_at) : cut_at_(cut_at), boot_(NextBoot()) {
    for (const auto& [name, content] : disk) {
      names_[name] = kept_names_[name] = static_cast<int>(files_.size());
      files_.push_back({content, content});
    }
  }
  int calls() const { return calls_; }

  // Opening and closing to read change nothing on the disk: a cut there is
  // the cut at the next call that does, so they are not points of their own.
  int Open(const std::string& path, int flags, mode_t mode) override {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    if (!reading) Step();
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd < 0) return fd;
    if (reading) reading_.insert(fd);
    const std::string key = Key(path);
    if (flags & O_DIRECTORY) {
      open_[fd] = {-1, key, 0};
      return fd;
    }
    auto named = names_.find(key);
    if (named == names_.end()) {
      named = names_.emplace(key, static_cast<int>(files_.size())).first;
      files_.push_back({});
    }
    if (flags & O_TRUNC) files_[static_cast<std::size_t>(named->second)].seen.clear();
    open_[fd] = {named->second, key, 0};
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    Step();
    const ssize_t n = FileSystem::Write(fd, bytes, size);
    if (n <= 0) return n;
    OpenFile& file = open_.at(fd);
    std::string& seen = files_[static_cast<std::size_t>(file.file)].seen;
    if (seen.size() < file.offset + static_cast<std::size_t>(n))
      seen.resize(file.offset + static_cast<std::size_t>(n));
    seen.replace(file.offset, static_cast<std::size_t>(n), bytes, static_cast<std::size_t>(n));
    file.offset += static_cast<std::size_t>(n);
    return n;
  }
  ssize_t PWrite(int fd, const char* bytes, std::size_t size, off_t offset) override {
    Step();
    const ssize_t n = FileSystem::PWrite(fd, bytes, size, offset);
    if (n <= 0) return n;
    std::string& seen = files_[static_cast<std::size_t>(open_.at(fd).file)].seen;
    const std::size_t at = static_cast<std::size_t>(offset);
    if (seen.size() < at + static_cast<std::size_t>(n)) seen.resize(at + static_cast<std::size_t>(n));
    seen.replace(at, static_cast<std::size_t>(n), bytes, static_cast<std::size_t>(n));
    return n;
  }
  // Each model is a boot of its own: after a cut the machine starts anew.
  std::string BootId() override { return boot_; }
  int Truncate(int fd, off_t size) override {
    Step();
    const int rc = FileSystem::Truncate(fd, size);
    if (rc == 0) files_[static_cast<std::size_t>(open_.at(fd).file)].seen.resize(
        static_cast<std::size_t>(size));
    return rc;
  }
  int Sync(int fd) override { return Synced(fd); }
  int DataSync(int fd) override { return Synced(fd); }
  int Close(int fd) override {
    if (!reading_.erase(fd)) Step();
    open_.erase(fd);
    return FileSystem::Close(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Step();
    const int rc = FileSystem::Rename(from, to);
    if (rc == 0) {
      names_[Key(to)] = names_.at(Key(from));
      names_.erase(Key(from));
    }
    return rc;
  }
  int Unlink(const std::string& path) override {
    Step();
    const int rc = FileSystem::Unlink(path);
    if (rc == 0) names_.erase(Key(path));
    return rc;
  }

  // Every disk the cut may have left: each unsynced file whole, half or
  // lost; each folder's unsynced names kept or lost.
  std::vector<Disk> Disks() const {
    std::set<std::string> folders;
    for (const auto& [name, file] : names_) folders.insert(fs::path(name).parent_path().generic_string());
    for (const auto& [name, file] : kept_names_) folders.insert(fs::path(name).parent_path().generic_string());
    std::vector<std::string> changed_folders;
    for (const std::string& folder : folders)
      if (NamesIn(names_, folder) != NamesIn(kept_names_, folder)) changed_folders.push_back(folder);
    std::vector<std::size_t> unsynced;
    for (std::size_t f = 0; f < files_.size(); ++f)
      if (files_[f].seen != files_[f].kept) unsynced.push_back(f);
    std::vector<Disk> disks;
    const std::size_t name_ways = std::size_t{1} << changed_folders.size();
    std::size_t content_ways = 1;
    for (std::size_t i = 0; i < unsynced.size(); ++i) content_ways *= 3;
    for (std::size_t n = 0; n < name_ways; ++n) {
      std::map<std::string, int> names;
      for (const std::string& folder : folders) {
        bool kept = true;
        for (std::size_t c = 0; c < changed_folders.size(); ++c)
          if (changed_folders[c] == folder && (n >> c & 1)) kept = false;
        for (const auto& [name, file] : NamesIn(kept ? kept_names_ : names_, folder))
          names[name] = file;
      }
      for (std::size_t way = 0; way < content_ways; ++way) {
        std::vector<std::string> contents;
        for (const File& file : files_) contents.push_back(file.kept);
        std::size_t rest = way;
        for (const std::size_t f : unsynced) {
          const File& file = files_[f];
          if (rest % 3 == 1) contents[f] = file.seen;
          if (rest % 3 == 2)  // cut short half way through the new content
            contents[f] = file.seen.substr(0, file.seen.size() / 2) +
                          (file.kept.size() > file.seen.size() / 2
                               ? file.kept.substr(file.seen.size() / 2)
                               : std::string());
          rest /= 3;
        }
        Disk disk;
        for (const auto& [name, file] : names) disk[name] = contents[static_cast<std::size_t>(file)];
        if (std::find(disks.begin(), disks.end(), disk) == disks.end()) disks.push_back(disk);
      }
    }
    return disks;
  }

 private:
  struct File {
    std::string seen, kept;
  };
  struct OpenFile {
    int file;
    std::string name;
    std::size_t offset;
  };

  static std::string NextBoot() {
    static int boots = 0;
    return "model-boot-" + std::to_string(++boots);
  }
  static std::map<std::string, int> NamesIn(const std::map<std::string, int>& names,
                                            const std::string& folder) {
    std::map<std::string, int> in;
    for (const auto& [name, file] : names)
      if (fs::path(name).parent_path() == folder) in[name] = file;
    return in;
  }
  void Step() {
    if (++calls_ == cut_at_) throw PowerCut{};
  }
  int Synced(int fd) {
    Step();
    const OpenFile& file = open_.at(fd);
    if (file.file >= 0) {
      files_[static_cast<std::size_t>(file.file)].kept = files_[static_cast<std::size_t>(file.file)].seen;
    } else {
      for (auto name = kept_names_.begin(); name != kept_names_.end();)
        name = fs::path(name->first).parent_path() == file.name ? kept_names_.erase(name)
                                                                : std::next(name);
      for (const auto& [name, f] : NamesIn(names_, file.name)) kept_names_[name] = f;
    }
    return 0;  // nothing is really synced: the model keeps what would be
  }

  int cut_at_;
  std::string boot_;
  int calls_ = 0;
  std::vector<File> files_;
  std::map<std::string, int> names_, kept_names_;
  std::map<int, OpenFile> open_;
  std::set<int> reading_;
};

// The plain files of `folders` as they are.
Disk Look(const std::vector<std::string>& folders) {
  Disk disk;
  for (const std::string& folder : folders)
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && !entry.is_symlink())
        disk[Key(entry.path().string())] = ReadAll(entry.path().string());
  return disk;
}

// Puts `disk` on the disk: the plain files of `folders` become its files.
void Restore(const std::vector<std::string>& folders, const Disk& disk) {
  for (const auto& [name, content] : Look(folders)) fs::remove(name);
  for (const auto& [name, content] : disk) std::ofstream(name, std::ios::binary) << content;
}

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
  const std::vector<std::string> old_set = DataSet();
  const std::vector<std::string> old_others = data::DataSet(scenario.others);
  std::vector<std::string> new_set, new_others;
  int change_calls = 0;
  {
    PowerModel uncut(before, -1);
    FileChange change(uncut);
    change.RecoveredBy(kDataFiles, by_name);
    for (const auto& [path, content] : scenario.change) change.Replace(path, content);
    change.Commit();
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
  for (int cut = 1; cut <= change_calls + 1; ++cut) {
    Restore(folders, before);
    PowerModel model(before, cut);
    FileChange change(model);
    change.RecoveredBy(kDataFiles, by_name);
    for (const auto& [path, content] : scenario.change) change.Replace(path, content);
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
};

void RunStep(FileSystem& fs, const Step& step) {
  if (step.change.empty()) {
    SettleChanges(kDataFiles, {}, fs);
    return;
  }
  FileChange change(fs);
  change.RecoveredBy(kDataFiles);
  change.SetDurability(step.durability);
  change.SetLogLimit(step.logLimit);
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
      {"a settled change between recorded ones",
       {{{{"stock.dat", "stock one"}, {"trduser.dat", "players one"}}},
        {{{"trduser.dat", "players two"}}, Durability::kSettled},
        {{{"stock.dat", "stock three"}}},
        {}}},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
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
      for (const Step& step : sequence.steps) {
        RunStep(uncut, step);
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
      std::size_t step = 0;
      try {
        for (; step < sequence.steps.size(); ++step) RunStep(model, sequence.steps[step]);
      } catch (const PowerCut&) {
      }
      // Cut in step `step` (0-based), or after the last one.
      const std::size_t done = step;
      const std::vector<std::string>& earlier = sets[done];
      const std::vector<std::string>& later = sets[std::min(done + 1, sets.size() - 1)];
      const std::string where = "cut at call " + std::to_string(cut) + ", in step " +
                                std::to_string(done + 1);
      // Recovery's own cuts are the test above's: a log's recovery is the
      // same whichever step left it.
      for (const Disk& disk : model.Disks()) {
        ++disks;
        Restore(folders, disk);
        FinishChange(kDataFiles);
        const std::vector<std::string> set = DataSet(kDataFiles);
        EXPECT_TRUE(set == earlier || set == later) << where << ": " << Shown(set);
        EXPECT_FALSE(ChangeWaiting()) << where;
      }
    }
    RecordProperty(std::string("disks, ") + sequence.what, disks);
  }
}

}  // namespace
}  // namespace data
