// One change of several data files: every file as after it, or every file
// as before it, whatever stops the program, fails on the way or cuts the
// power.
//
// Commit first opens every file it changes (a symbolic link is followed, so
// the link stays a link and its file gets the content). Then it writes the
// commit record into one reused file (twy.commit), a log (version 5): a
// header, a status line and records. A record names each file its change
// gives content, with the new size, the checksum of the whole new content
// and how it differs from what the log's records before gave the file: the
// bytes before an offset and a tail stay, and the bytes between are given
// (all of the file, the first time a log names it); a checksum of the whole
// record ends it. That record's sync is the change's commit point. Then each
// file is rewritten in place, from the first byte that differs (to its end
// where its size changes). No data file is made or renamed. (A file the
// folder's recovery does not carry out is renamed into place instead: see
// RecoveredBy.) Recovery rebuilds each file from its records in memory,
// whole record first, so that it needs nothing of what the file holds and
// carrying a log out twice does no harm.
//
// Settled at once (the default), each file is synced and the log emptied:
// one sync for the record and one for each file. Recorded only
// (Durability::kRecorded), the files are not synced: the status line says
// "applied", names the boot and where the records the files hold end, and
// the log stays, so that its records hold every file changed and not yet
// made durable; the next change adds its record after them, and
// SettleChanges syncs them all at once and empties the log. A change then
// costs one sync.
//
// A program stopped before the commit point leaves the old files (a record
// cut short fails its checksum, and the records before it stay whole); one
// stopped after it leaves a whole record past the end the status names,
// which FinishChange, run under the lock before anything is read, writes
// again into the files that do not yet hold it. After a power cut the boot
// differs, so the status no longer vouches for the files and each is
// checked against the records. Even in this boot a status "applied" is
// trusted only once each file it names has the size and checksum the
// records give (a disk put back under a running machine may have lost what
// it vouches for); otherwise the log is carried out. A log of version 4
// (each record every file whole) is carried out as before. Readers take the
// lock too, so none ever sees a file half rewritten.
//
// The log is emptied with a sync of its own: a log that came back after a
// power cut would write its files again over an edit the sysop made since.
//
// Errors: every public function here raises FileError naming the file and
// the reason; inside, each step returns 0 or an errno, as the seam's calls
// do, and only the step that decides to stop raises.
//
// Callers must hold the data lock (data/data_lock.h) around each call.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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

// When a change's files are made durable.
enum class Durability {
  kSettled,   // before Commit returns
  kRecorded,  // at SettleChanges; until then the synced log holds them
};

// What a process knows of the log after its own last change there, kept
// by the caller from one change to the next (empty at first), so that the
// next change appends its record without reading the log back: the log is
// taken as this process left it when it is the same file, of the same
// size, ending in the same record's checksum line (each record names its
// log, so a log another node began anew never ends in it). Where other
// nodes went on after that record, only their records are read. Anything
// else, and the log is read whole, as without the memory.
class LogMemory {
 public:
  LogMemory() = default;
  LogMemory(const LogMemory&) = delete;
  LogMemory& operator=(const LogMemory&) = delete;
  ~LogMemory();

  bool known() const { return !record_.empty(); }
  // Forgets what it knows of the log (the descriptors it keeps stay).
  void Forget();
  // Whether the log at `record` is as this memory left it: the same file,
  // of the same size, ending in the same record: this process's own
  // change, its files holding it, and nothing since.
  bool Unchanged(FileSystem& fs, const std::string& record) const;

 private:
  friend class FileChange;
  friend std::optional<std::string> SettleChanges(const std::vector<std::string>&, const NameRule&,
                                                  FileSystem&, const std::string&, LogMemory*);
  // A file the log names, with what the log gives it where this process
  // knows that: the content, and the status it left the file with.
  struct File {
    std::string target;
    bool known = false;
    std::string content;
    std::int64_t mark = 0;  // the modification time it was given; 0: none
    std::uint64_t inode = 0;
  };
  std::string record_;  // the log's path; empty: nothing known
  std::uint64_t device_ = 0, inode_ = 0;
  std::size_t end_ = 0;      // its size, where the last record ends
  std::string name_;         // the log's name, in each of its records
  std::string end_line_;     // the last record's checksum line
  std::vector<File> files_;  // every file the log names

  // The log and the files the last change wrote, kept open from one change
  // to the next, so that a change neither opens nor closes them again: a
  // descriptor is taken only while its name still names that very file
  // (the same device and inode), and only through the file system that
  // opened it.
  struct Kept {
    std::string path;
    int fd = -1;
    std::uint64_t device = 0, inode = 0;
  };
  // The descriptor kept for the file `status` tells of at `path`, now the
  // caller's; -1 when none is.
  int TakeKept(const FileSystem& fs, const std::string& path, const struct stat& status);
  // The same, left kept.
  int FindKept(const FileSystem& fs, const std::string& path, const struct stat& status) const;
  // Keeps `fd`, open on the file (`device`, `inode`) at `path`, opened by
  // `fs`.
  void Keep(FileSystem& fs, const std::string& path, int fd, std::uint64_t device,
            std::uint64_t inode);
  void CloseKept();
  const FileSystem* kept_by_ = nullptr;
  std::vector<Kept> kept_;
};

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

  // How durable the files are when Commit returns (kSettled when unset).
  void SetDurability(Durability durability);
  // How long the log may grow before a change starts it anew (1 MiB when
  // unset).
  void SetLogLimit(std::size_t bytes) { log_limit_ = bytes; }

  // Goes on from what `memory` knows of the log and leaves there what this
  // change makes of it (recorded changes only; a settled one empties it).
  // The memory must outlive the change.
  void RememberLog(LogMemory& memory) { memory_ = &memory; }

  // The modification time each file rewritten in place was given (see
  // data::MarkTime), once Commit has returned; 0 when none was.
  std::int64_t marked() const { return marked_; }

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
    off_t size = -1;        // the target's size when opened, or -1
    std::uint64_t inode = 0;
    std::int64_t modified = -1;  // its modification time then, in nanoseconds
    // What the log gives the file before this change, where known: the
    // record then carries only the bytes that differ.
    std::optional<std::string> before;
    std::uint64_t offset = 0;  // where the bytes this change writes begin
    std::size_t length = 0;    // and how many
    bool marked = false;       // given the change's modification time
    struct stat opened {};     // the target's status when opened
    bool kept = false;         // its descriptor kept from an earlier change: at no known offset
  };

  void OpenTargets();
  bool Changeable(const std::string& target, bool by_name);
  void ReadPending();
  bool TakeRemembered();
  void KnowBefore(const LogMemory::File& file);
  void Remember();
  int WriteRecord();
  std::string EntryText(bool ranged);
  bool Conclude(int record_fd, const std::string& boot);
  void CloseAll(int record_fd);
  void DropNewFiles();
  int RewriteInPlace(std::string& failed, bool sync);
  int RenameNewFiles(std::string& failed);

  FileSystem& fs_;
  std::string record_;
  std::vector<std::string> data_files_;
  NameRule also_;
  std::vector<Entry> entries_;
  Durability durability_ = Durability::kSettled;
  bool appending_ = false;  // the log goes on after its last whole record
  std::string log_name_;
  std::size_t log_end_ = 0;
  std::size_t log_limit_;
  std::vector<std::string> pending_targets_;  // every file the log names
  std::vector<LogMemory::File> known_;        // what the log gives them, where known
  LogMemory* memory_ = nullptr;
  int log_fd_ = -1;  // the log, opened and found as remembered
  struct stat log_status_ {};  // its status then
  std::uint64_t log_device_ = 0, log_inode_ = 0;
  std::size_t written_end_ = 0;  // where the record this change wrote ends
  std::string last_entry_;       // that record
  std::int64_t marked_ = 0;
  // The files recovery carries out (see RecoveredBy), found once a change.
  std::optional<std::set<std::string>> changeable_;
};

// Whether a record waits to be finished: twy.commit is there and not empty,
// and not a log whose files hold it in this boot.
bool ChangeWaiting(const std::string& record = kCommitRecord, FileSystem& fs = SystemFileSystem());

// How much a change of `files` (name, content) writes into the log: a new
// log, or a record `appended` to one. A file the log names already, with
// its content before the change in `before`, takes only the bytes that
// differ; any other, its whole content.
std::size_t RecordSize(const std::vector<std::pair<std::string, std::string>>& files,
                       bool appended = false,
                       const std::vector<std::pair<std::string, std::string>>& before = {});

// Finishes what an earlier run left. A log whose status vouches for its
// files in this boot needs nothing. Otherwise its whole records (of a log
// of version 4, the last; of a record of version 3, the record) are
// carried out only when they name nothing but the data files (a link's
// target as it is now) and rebuild the contents their checksums give: each
// file that does not hold its content gets it, every one is made durable,
// and the log is emptied. An older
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

// As above, where a record may also name the files `also` accepts. With
// `memory`, a log as this process left it holds nothing to finish, and is
// not read.
std::optional<std::string> FinishChange(const std::vector<std::string>& data_files,
                                        const NameRule& also, FileSystem& fs = SystemFileSystem(),
                                        const std::string& record = kCommitRecord,
                                        const LogMemory* memory = nullptr);

// FinishChange, then makes every file the log holds durable and empties
// it: what a run that recorded its changes does last. Throws FileError
// (kCannotWrite) when a file cannot be synced; the log then stays.
// With `memory`, a log as this process left it is settled from what the
// memory holds, without reading it, and the memory is emptied.
std::optional<std::string> SettleChanges(const std::vector<std::string>& data_files,
                                         const NameRule& also = {},
                                         FileSystem& fs = SystemFileSystem(),
                                         const std::string& record = kCommitRecord,
                                         LogMemory* memory = nullptr);

}  // namespace data
