// One change of several data files: every file as after it, or every file
// as before it, whatever stops the program, fails on the way or cuts the
// power.
//
// Commit first opens every file it changes (a symbolic link is followed, so
// the link stays a link and its file gets the content). Then it writes the
// commit record: one reused file (twy.commit) holding each file's name, the
// new content's size and checksum, the content itself and a checksum of the
// whole record. That record's sync is the change's commit point. Then each
// file is rewritten in place and synced, and the record is emptied. No data
// file is made or renamed: a change costs one sync for the record and one
// for each file. (A file the folder's recovery does not carry out is
// renamed into place instead: see RecoveredBy.) A program stopped before
// the commit point leaves the old files (a record cut short fails its
// checksum); one stopped after it leaves a
// whole record that FinishChange, run under the lock before anything is
// read, writes again into the files that do not yet hold it. Readers take
// the lock too, so none ever sees a file half rewritten.
//
// The record is emptied without a sync: its files are durable by then, so
// a record that comes back after a power cut only rewrites what they hold.
//
// Callers must hold the data lock (data/data_lock.h) around both.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/file_system.h"

namespace data {

inline constexpr const char* kCommitRecord = "twy.commit";
inline constexpr const char* kNewFileSuffix = ".twy-new";

// Whether a record may also name `target`, a file outside the fixed list:
// one a change makes by its name (a league's packets). A change makes such
// a file only after its commit point, so only the record knows it.
using NameRule = std::function<bool(const std::string& target)>;

class FileChange {
 public:
  // `record`: where the commit record goes (in the game folder).
  explicit FileChange(FileSystem& fs = SystemFileSystem(), std::string record = kCommitRecord);
  FileChange(const FileChange&) = delete;
  FileChange& operator=(const FileChange&) = delete;

  // The files the folder's recovery carries out: the `data_files` and
  // `also` its FinishChange is given. Only those are rewritten in place
  // after the commit point. Any other file (the sysop's, a mailer's) gets
  // its new file beside it (F.twy-new), written and synced before the
  // commit point and renamed over it after, so that it is whole, old or
  // new, whatever stops the program; the record does not name it, and
  // recovery never touches it. Unset, every file is renamed into place.
  void RecoveredBy(std::vector<std::string> data_files, NameRule also = {});

  // The new content of the file at `path`; a later Replace of the same path
  // wins.
  void Replace(const std::string& path, std::string content);

  // Writes every file of the change, or none. Throws FileError (kCannotWrite)
  // naming the file and the reason. A failure before the commit point leaves
  // every file as before and the record empty; one after it (a rewrite that
  // fails) leaves the record for FinishChange.
  void Commit();

 private:
  struct Entry {
    std::string path;     // as the game names it
    std::string target;   // the file that gets the content: path, or where its link points
    std::string content;
    int fd = -1;          // the target opened for writing; -1 when it is made after the record
    bool in_place = false;  // rewritten in place (recovery carries it out), else renamed
    std::string temp;       // the new file renamed over the target
  };

  void OpenTargets();
  int WriteRecord();
  void CloseAll(int record_fd);
  void DropNewFiles();
  int RewriteInPlace(std::string& failed);
  int RenameNewFiles(std::string& failed);

  FileSystem& fs_;
  std::string record_;
  std::vector<std::string> data_files_;
  NameRule also_;
  std::vector<Entry> entries_;
};

// Whether a record waits to be settled: twy.commit is there and not empty.
bool ChangeWaiting(const std::string& record = kCommitRecord);

// How large the record of a change of `files` (name, content) is.
std::size_t RecordSize(const std::vector<std::pair<std::string, std::string>>& files);

// Settles what an earlier run left. A record is carried out only when it is
// whole and names nothing but the data files (a link's target as it is
// now): each file it names that does not hold its content gets it. An older
// version's record (new files beside the old, renamed into place) is carried
// out only when each file it names is its new file, or holds that content
// already. Any other record is dropped whole, and the text returned says so
// and why, for the log. Then the new files an older version's change left
// before its commit point are removed, and nothing else. `data_files`: the
// files a change may touch. Throws FileError (kCannotWrite) when a recorded
// change cannot be carried out.
std::optional<std::string> FinishChange(const std::vector<std::string>& data_files,
                                        FileSystem& fs = SystemFileSystem(),
                                        const std::string& record = kCommitRecord);

// As above, where a record may also name the files `also` accepts.
std::optional<std::string> FinishChange(const std::vector<std::string>& data_files,
                                        const NameRule& also, FileSystem& fs = SystemFileSystem(),
                                        const std::string& record = kCommitRecord);

}  // namespace data
