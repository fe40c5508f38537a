// The outbound's names, its flow files and its busy flags.
#include "league/bso.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "data/bounded_file.h"
#include "data/write_all.h"
#include "league/mailer_path.h"

namespace league {
namespace {

constexpr std::size_t kMaxFlowBytes = 1024 * 1024;  // thousands of lines; ours add a few
// A flag needs only a process id and a line end. One larger than this makes ReadSmall throw, which
// IsStale takes as "not stale".
constexpr std::size_t kMaxBusyBytes = 64;

// Pads with zeros to at least `digits` lower-case digits: Hex(234, 4) gives "00ea" and Hex(2, 3)
// gives "002". A wider value is not cut.
std::string Hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

// Takes the reason from errno, so it has to run before another call can change errno. Callers that
// hold a saved error code put it back into errno first.
std::string Why(const std::string& path, const char* doing) {
  return path + ": cannot " + doing + ": " + std::strerror(errno);
}

// The whole file, or nothing when it does not exist; never through a link.
std::string ReadSmall(data::FileSystem& fs, const std::string& path, std::size_t bound) {
  base::BoundedRead read = data::ReadBoundedThrough(path, bound, {.followLinks = false}, fs);
  switch (read.refusal) {
    case base::ReadRefusal::kNone: return std::move(read.content);
    case base::ReadRefusal::kCannotOpen:
      // A missing file counts as empty: a node without a flow file has nothing pending, and a busy
      // flag that vanished before it was read shows no process id.
      if (read.error == ENOENT) return {};
      break;
    case base::ReadRefusal::kNotPlainFile:
      // What reading it would have said.
      read.error = S_ISDIR(read.mode) ? EISDIR : EINVAL;
      break;
    case base::ReadRefusal::kTooLarge:
    case base::ReadRefusal::kGrewTooLarge:
      throw BsoError(path + ": larger than " + std::to_string(bound / 1024) +
                     " KiB; is it a flow file?");
    case base::ReadRefusal::kCannotStat:
    case base::ReadRefusal::kCannotRead: break;
  }
  errno = read.error;
  throw BsoError(Why(path, "read it"));
}

// A whole write's result: nothing, or the error naming the file.
void Written(int error, const std::string& path) {
  // `error` is an errno value returned by the write helpers, with 0 for success; it goes back into
  // errno because Why reads it there.
  if (error == 0) return;
  errno = error;
  throw BsoError(Why(path, "write it"));
}

// The flow file opened (with `flags` besides writing, never through a
// link), written by `write`, synced and closed, whatever `write` throws.
void ChangeFlowFile(data::FileSystem& fs, const std::string& flow, int flags,
                    const std::function<void(int)>& write) {
  // The caller's flags decide whether a missing file is made: QueueForNode passes O_CREAT,
  // WithdrawFromNode does not.
  const int fd = fs.Open(flow, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | flags, 0666);
  if (fd < 0) throw BsoError(Why(flow, "open the flow file"));
  try {
    write(fd);
    // Syncing inside the try turns a failed sync into an error for the caller. The message is
    // built before the handler closes the file, so closing cannot change the errno it reports.
    if (fs.Sync(fd) != 0) throw BsoError(Why(flow, "sync it"));
  } catch (...) {
    fs.Close(fd);
    throw;
  }
  fs.Close(fd);
}

// Whether the flag at `path` (as `status` found it) was left by a process
// that is gone: its id names no process here, or it is older than allowed.
bool IsStale(data::FileSystem& fs, const std::string& path, const struct stat& status,
             const BusyRules& rules) {
  // Uses the system clock because the file's time is wall-clock time. A flag dated in the future
  // has a negative age and so is not stale by age.
  const auto age = std::chrono::system_clock::now() -
                   std::chrono::system_clock::from_time_t(status.st_mtime);
  if (age > rules.staleAge) return true;
  std::string text;
  try {
    text = ReadSmall(fs, path, kMaxBusyBytes);
  } catch (const BsoError&) {
    return false;  // not ours to judge: wait for it
  }
  const auto end = text.find_first_not_of("0123456789");
  const std::string digits = text.substr(0, end);
  // Nine digits at most keep std::stol in range even where long has 32 bits. A flag that doesn't
  // start with a digit names no process, so only its age can make it stale.
  if (digits.empty() || digits.size() > 9) return false;
  const long pid = std::stol(digits);
  // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH means it is gone;
  // EPERM, for one, means it runs under another user. The test for pid > 0 comes first because
  // kill gives 0 a different meaning, the caller's own process group.
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Takes away the stale flag at `path`, only if it is still the file judged
// stale (another program may have done the same and made a new one).
void RemoveStale(data::FileSystem& fs, const std::string& path, const struct stat& judged) {
  // Moving the flag to a name of this process's own first lets the file be compared after it has
  // left `path`. Unlinking `path` directly could delete a new flag made since the judgement.
  const std::string aside = path + ".stale." + std::to_string(::getpid());
  if (fs.Rename(path, aside) != 0) return;  // gone already
  struct stat moved {};
  if (fs.Lstat(aside, &moved) == 0 &&
      (moved.st_ino != judged.st_ino || moved.st_dev != judged.st_dev))
    (void)fs.Link(aside, path);  // another's live flag: put it back
  // Drops only the aside name; a file linked back above lives on under `path`.
  fs.Unlink(aside);
}

}  // namespace

// With outbound "out" and default zone 1, 2:234/5 gives folder "out.002" and base "00ea0005";
// 1:234/5.7 gives folder "out/00ea0005.pnt" and base "00000007".
NodeFiles NodeFilesOf(const std::string& outbound, int default_zone, const FtnNode& node) {
  std::string folder = outbound;
  const char separator = MailerPath("/")[0];  // the system's own: '\\' on Windows
  // The zone suffix must join the folder's own name: "out/" would otherwise become "out/.002", a
  // folder inside the outbound. A lone "/" is kept.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == separator))
    folder.pop_back();
  if (node.zone != default_zone) folder += "." + Hex(node.zone, 3);
  const std::string net_node = Hex(node.net, 4) + Hex(node.node, 4);
  if (node.point == 0) return {folder, net_node};
  return {folder + "/" + net_node + ".pnt", Hex(0, 4) + Hex(node.point, 4)};
}

void MakeNodeFolder(const std::string& outbound, const NodeFiles& files, data::FileSystem& fs) {
  struct stat status {};
  if (fs.Stat(outbound, &status) != 0 || !S_ISDIR(status.st_mode))
    throw BsoError(outbound + ": the mailer's outbound folder is not there; make it, or set the "
                   "outbound the mailer reads");
  // The zone's folder, then the point's inside it.
  std::string zone = files.folder;
  const auto pnt = zone.rfind(".pnt");
  if (pnt != std::string::npos && pnt + 4 == zone.size()) zone = zone.substr(0, zone.rfind('/'));
  // Mkdir makes one level at a time, so the parent goes first. For a node without a point both
  // entries are the same folder, and the second attempt ends in EEXIST, which is accepted.
  for (const std::string& folder : {zone, files.folder})
    if (fs.Mkdir(folder, 0777) != 0 && errno != EEXIST)
      throw BsoError(Why(folder, "make the folder"));
}

std::vector<std::string> PendingFlowPaths(const std::string& flow_text) {
  std::vector<std::string> paths;
  std::size_t at = 0;
  while (at < flow_text.size()) {
    std::size_t end = flow_text.find('\n', at);
    if (end == std::string::npos) end = flow_text.size();
    std::string line = flow_text.substr(at, end - at);
    // After a last line without a line end this lies past the text's size, which ends the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '~' || line[0] == '!') continue;
    // Only one leading mark is taken off, and a line without one is kept whole. A mark with
    // nothing after it names no path and is dropped.
    if (std::strchr("^-#@", line[0])) line.erase(0, 1);
    if (!line.empty()) paths.push_back(line);
  }
  return paths;
}

std::optional<BusyFlag> BusyFlag::Take(const std::string& path, const BusyRules& rules,
                                       data::FileSystem& fs) {
  // The steady clock keeps the wait the same length when the system time is changed. The deadline
  // is checked only after a failed attempt, so even a zero wait tries once.
  const auto give_up = std::chrono::steady_clock::now() + rules.wait;
  for (;;) {
    // O_EXCL makes creation itself the lock: of several programs trying at once, only one succeeds
    // and the others get EEXIST.
    const int fd = fs.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      BusyFlag flag(path, fs);  // removed from here on, whatever happens
      const std::string pid = std::to_string(::getpid()) + "\n";
      try {
        Written(data::WriteAll(fs, fd, pid), path);
      } catch (...) {
        fs.Close(fd);
        throw;
      }
      fs.Close(fd);
      return flag;
    }
    if (errno != EEXIST) throw BsoError(Why(path, "make the busy flag"));
    struct stat status {};
    if (fs.Lstat(path, &status) != 0) continue;  // just removed: try again
    if (IsStale(fs, path, status, rules)) {
      RemoveStale(fs, path, status);
      continue;
    }
    if (std::chrono::steady_clock::now() >= give_up) return std::nullopt;
    std::this_thread::sleep_for(rules.poll);
  }
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept : path_(std::move(other.path_)), fs_(other.fs_) {
  // The moved-from object must not unlink the flag when it is destroyed, and a moved-from string
  // is not guaranteed to be empty.
  other.path_.clear();
}

BusyFlag::~BusyFlag() {
  if (!path_.empty()) fs_->Unlink(path_);
}

std::optional<std::vector<std::string>> QueueForNode(const std::string& outbound,
                                                     int default_zone, const FtnNode& node,
                                                     const std::vector<std::string>& paths,
                                                     const BusyRules& rules,
                                                     data::FileSystem& fs) {
  const NodeFiles files = NodeFilesOf(outbound, default_zone, node);
  MakeNodeFolder(outbound, files, fs);
  // Held until the function returns, so the reading of the flow file and the append below fall
  // under one flag. The folder is made first because the flag lies in it.
  const std::optional<BusyFlag> flag = BusyFlag::Take(files.Busy(), rules, fs);
  if (!flag) return std::nullopt;
  const std::string flow = files.Flow();
  const std::string text = ReadSmall(fs, flow, kMaxFlowBytes);
  std::vector<std::string> pending = PendingFlowPaths(text);
  // Both sides of the comparison go through MailerPath, so a path already listed is recognised in
  // the form it would be written in.
  for (std::string& line : pending) line = MailerPath(line);
  std::vector<std::string> named;
  std::string lines = !text.empty() && text.back() != '\n' ? "\n" : "";
  for (const std::string& path : paths) {
    const std::string line = MailerPath(path);
    if (std::find(pending.begin(), pending.end(), line) != pending.end()) continue;
    if (std::find(named.begin(), named.end(), path) != named.end()) continue;
    named.push_back(path);
    // Also catches a path given twice in `paths`: the second finds the first one's line here.
    pending.push_back(line);
    lines += "^" + line + "\n";
  }
  if (named.empty()) return named;
  ChangeFlowFile(fs, flow, O_APPEND | O_CREAT,
                 [&](int fd) { Written(data::WriteAll(fs, fd, lines), flow); });
  return named;
}

std::optional<std::vector<std::string>> WithdrawFromNode(const std::string& outbound,
                                                         int default_zone, const FtnNode& node,
                                                         const std::vector<std::string>& paths,
                                                         const BusyRules& rules,
                                                         data::FileSystem& fs) {
  const NodeFiles files = NodeFilesOf(outbound, default_zone, node);
  struct stat status {};
  // Without a folder there is no flow file to mark, so nothing is made, not even the busy flag.
  if (fs.Stat(files.folder, &status) != 0) return std::vector<std::string>{};
  const std::optional<BusyFlag> flag = BusyFlag::Take(files.Busy(), rules, fs);
  if (!flag) return std::nullopt;
  const std::string flow = files.Flow();
  const std::string text = ReadSmall(fs, flow, kMaxFlowBytes);
  std::vector<std::size_t> marks;  // where each line to mark starts
  std::vector<std::string> withdrawn;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // One line goes in, so at most one path comes out; lines already sent give none and are passed
    // over.
    const std::vector<std::string> asked = PendingFlowPaths(text.substr(at, end - at));
    const auto path = asked.empty()
                          ? paths.end()
                          : std::find_if(paths.begin(), paths.end(), [&](const std::string& p) {
                              return MailerPath(p) == MailerPath(asked[0]);
                            });
    if (path != paths.end()) {
      // The offset of the line's first byte. In "~/a\n^/b\n" the line for /b starts at 4, and
      // marking it leaves "~/b".
      marks.push_back(at);
      withdrawn.push_back(*path);
    }
    at = end + 1;
  }
  if (marks.empty()) return withdrawn;
  // No O_APPEND here, since on Linux it makes positioned writes go to the end of the file. Each
  // mark replaces one byte, so the file keeps its length and the later offsets stay right.
  ChangeFlowFile(fs, flow, 0, [&](int fd) {
    for (const std::size_t at : marks)
      Written(data::PWriteAll(fs, fd, "~", static_cast<off_t>(at)), flow);
  });
  return withdrawn;
}

std::vector<std::string> PendingForNode(const std::string& outbound, int default_zone,
                                        const FtnNode& node, data::FileSystem& fs) {
  return PendingFlowPaths(
      ReadSmall(fs, NodeFilesOf(outbound, default_zone, node).Flow(), kMaxFlowBytes));
}

}  // namespace league
