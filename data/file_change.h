// One change of several data files: every file as after it, or every file
// as before it, whatever stops the program or fails on the way.
//
// Commit writes each new file beside the file it replaces
// ("stock.dat.twy-new"; for a symbolic link, beside the file the link points
// to, so the link stays a link) and makes it durable, with the folder it lies
// in. Then it writes the commit record (twy.commit: each file that gets new
// content, with that content's size and checksum, and a checksum of the
// record), makes it durable under its own name and renames it into place:
// that rename is the change's commit point. Then the new files are renamed
// over the old ones and the record is removed for good. A program stopped
// before the commit point leaves the old files; one stopped after it leaves a
// record that FinishChange, run before anything is loaded, carries out.
//
// Callers must hold the data lock (data/data_lock.h) around both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/file_system.h"

namespace data {

inline constexpr const char* kCommitRecord = "twy.commit";
inline constexpr const char* kNewFileSuffix = ".twy-new";

class FileChange {
 public:
  // `record`: where the commit record goes (in the game folder).
  explicit FileChange(FileSystem& fs = SystemFileSystem(), std::string record = kCommitRecord);
  FileChange(const FileChange&) = delete;
  FileChange& operator=(const FileChange&) = delete;

  // The new content of the file at `path`; a later Replace of the same path
  // wins.
  void Replace(const std::string& path, std::string content);

  // Writes every file of the change, or none. Throws FileError (kCannotWrite)
  // naming the file and the reason. A failure before the commit point leaves
  // every file and nothing beside them as before; one after it (a rename that
  // fails) leaves the record for FinishChange.
  void Commit();

 private:
  struct Entry {
    std::string path;     // as the game names it
    std::string target;   // the file that gets the content: path, or where its link points
    std::string temp;     // target + kNewFileSuffix
    std::string content;
  };

  void WriteNewFile(const Entry& entry);
  void SyncOtherFolders();
  void WriteRecord();
  void DropNewFiles();

  FileSystem& fs_;
  std::string record_;
  std::vector<Entry> entries_;
};

// Settles what an earlier run left. A record is carried out only when it is
// whole, names nothing but the data files (a link's target as it is now),
// and each file it names is its new file, or holds that content already;
// any other record is dropped whole, and the text returned says so and why,
// for the log. Then the new files of changes that never reached their
// commit point are removed, and nothing else. `data_files`: the files a
// change may touch. Throws FileError (kCannotWrite) when a recorded change
// cannot be carried out.
std::optional<std::string> FinishChange(const std::vector<std::string>& data_files,
                                        FileSystem& fs = SystemFileSystem(),
                                        const std::string& record = kCommitRecord);

}  // namespace data
