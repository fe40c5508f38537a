// A power cut modelled under the file seam: what the disk keeps is only
// what was synced, and of what was not, any part (each file's unsynced
// content whole, cut short at half, or lost; a folder's unsynced names kept
// or lost). The power-cut tests of a change and of the league's steps run
// on it.
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/file_system.h"

namespace testing_support {


struct PowerCut {};

// What lies on the disk of the folders a change touches: each name and the
// content its file holds. A link is not a name here: it is never written.
using Disk = std::map<std::string, std::string>;

inline std::string Key(const std::string& path) {
  std::string key = std::filesystem::absolute(path).lexically_normal().generic_string();
  if (key.size() > 1 && key.back() == '/') key.pop_back();  // a folder: "." ends in one
  return key;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real calls, with a model of what the disk holds beside what the
// program sees: a file's content reaches the disk at its sync, a name at
// its folder's. The call numbered `cut_at` never happens.
class PowerModel final : public data::FileSystem {
 public:
  PowerModel(const Disk& disk, int cut_at) : cut_at_(cut_at), boot_(NextBoot()) {
    for (const auto& [name, content] : disk) {
      names_[name] = kept_names_[name] = static_cast<int>(files_.size());
      files_.push_back({content, content});
    }
  }
  int calls() const { return calls_; }
  const std::string& boot() const { return boot_; }

  // Opening and closing to read change nothing on the disk: a cut there is
  // the cut at the next call that does, so they are not points of their own.
  int Open(const std::string& path, int flags, mode_t mode) override {
    // The lock file is opened and closed around every change and never
    // written: its calls are no points of their own (and its close runs
    // where nothing may be thrown).
    const bool reading = (flags & O_ACCMODE) == O_RDONLY || path.ends_with(".lck");
    if (!reading) Step();
    const int fd = data::FileSystem::Open(path, flags, mode);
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
    const ssize_t n = data::FileSystem::Write(fd, bytes, size);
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
    const ssize_t n = data::FileSystem::PWrite(fd, bytes, size, offset);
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
    const int rc = data::FileSystem::Truncate(fd, size);
    if (rc == 0) files_[static_cast<std::size_t>(open_.at(fd).file)].seen.resize(
        static_cast<std::size_t>(size));
    return rc;
  }
  int Sync(int fd) override { return Synced(fd); }
  int DataSync(int fd) override { return Synced(fd); }
  int Close(int fd) override {
    if (!reading_.erase(fd)) Step();
    open_.erase(fd);
    return data::FileSystem::Close(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Step();
    const int rc = data::FileSystem::Rename(from, to);
    if (rc == 0) {
      names_[Key(to)] = names_.at(Key(from));
      names_.erase(Key(from));
    }
    return rc;
  }
  int Unlink(const std::string& path) override {
    Step();
    const int rc = data::FileSystem::Unlink(path);
    if (rc == 0) names_.erase(Key(path));
    return rc;
  }

  // Every disk the cut may have left: each unsynced file whole, half or
  // lost; each folder's unsynced names kept or lost.
  std::vector<Disk> Disks() const {
    std::set<std::string> folders;
    for (const auto& [name, file] : names_)
      folders.insert(std::filesystem::path(name).parent_path().generic_string());
    for (const auto& [name, file] : kept_names_)
      folders.insert(std::filesystem::path(name).parent_path().generic_string());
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
      if (std::filesystem::path(name).parent_path() == folder) in[name] = file;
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
        name = std::filesystem::path(name->first).parent_path() == file.name ? kept_names_.erase(name)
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
inline Disk Look(const std::vector<std::string>& folders) {
  Disk disk;
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file() && !entry.is_symlink())
        disk[Key(entry.path().string())] = ReadAll(entry.path().string());
  return disk;
}

// Puts `disk` on the disk: the plain files of `folders` become its files.
inline void Restore(const std::vector<std::string>& folders, const Disk& disk) {
  for (const auto& [name, content] : Look(folders)) std::filesystem::remove(name);
  for (const auto& [name, content] : disk) std::ofstream(name, std::ios::binary) << content;
}

}  // namespace testing_support
