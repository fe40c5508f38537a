// The site's folder, replaced as one change: a web server serves the old
// site or the new one, never half of either. Every call works relative to
// the folder that holds the site and never follows a link inside it, and
// only a folder this tool made (its mark lists every file in it) is ever
// emptied, so a mistyped OUTDIR cannot cost the sysop a folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "sysop/game_folder.h"
#include "sysop/web.h"
#include "sysop/web_site_names.h"

namespace sysop {
namespace {

std::string Why(int error) { return std::strerror(error); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Place {
  std::string shown;   // as the sysop named it
  std::string parent;  // the folder that holds it
  std::string name;    // its name there
};

Place PlaceOf(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  Place place{folder, slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash),
              slash == std::string::npos ? path : path.substr(slash + 1)};
  if (place.name.empty() || place.name == "." || place.name == "..")
    throw ToolError("\"" + folder + "\" names no folder of its own; name the site's folder, e.g. "
                    "/var/www/html/tradewyn");
  return place;
}

std::vector<std::string> Names(int dir_fd) {
  std::vector<std::string> names;
  const int fd = ::dup(dir_fd);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Adds the files the mark in `dir_fd` lists to `listed`; false when there
// is no mark, or it is no mark of plain names that this tool writes.
bool ReadMark(int dir_fd, std::set<std::string>& listed) {
  Descriptor fd(::openat(dir_fd, kSiteMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > static_cast<off_t>(kMaxMarkBytes))
    return false;
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return ParseMark(text, "/", listed);
}

// Why the folder `name` in `parent_fd` is no site of ours to empty; empty
// when it is one (or is empty). Nothing is followed.
std::string NotOurs(int parent_fd, const std::string& name, const std::string& shown) {
  Descriptor dir(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return shown + ": cannot open the folder (" + Why(errno) + ")";
  const std::vector<std::string> names = Names(dir.get());
  if (names.empty()) return {};
  std::set<std::string> listed;
  if (!ReadMark(dir.get(), listed))
    return shown + " holds files and is no site that web made (it has no " +
           std::string(kSiteMark) + "); web replaces only its own sites, so that a mistyped "
           "folder is never emptied: name a new or empty folder";
  for (const std::string& entry : names) {
    if (entry == kSiteMark) continue;
    struct stat status {};
    const bool plain = ::fstatat(dir.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                       (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
    if (!listed.count(entry) || !plain)
      return shown + " holds " + entry + ", which web did not write; web replaces the whole "
             "folder, so move it out first (keep the sysop's own files beside the site)";
  }
  return {};
}

// Removes a site folder of ours: each file it lists (a link as a link),
// then the folder. Returns why not, when it is no longer only ours.
std::string RemoveSite(int parent_fd, const std::string& name, const std::string& shown) {
  const std::string why = NotOurs(parent_fd, name, shown);
  if (!why.empty()) return why;
  {
    Descriptor dir(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (const std::string& entry : Names(dir.get()))
      if (::unlinkat(dir.get(), entry.c_str(), 0) != 0)
        return shown + ": cannot remove " + entry + " (" + Why(errno) + ")";
  }
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0)
    return shown + ": cannot remove the folder (" + Why(errno) + ")";
  return {};
}

std::string FreeSideName(int parent_fd, const std::string& name, const char* kind) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string side = SideName(name, kind) + RandomPart();
    struct stat status {};
    if (::fstatat(parent_fd, side.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return side;
  }
  throw ToolError("cannot find a free name beside the site for the old one");
}

void WriteFile(int dir_fd, const std::string& name, const std::string& content,
               const std::string& shown) {
  Descriptor fd(::openat(dir_fd, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) throw ToolError(shown + ": cannot write " + name + " (" + Why(errno) + ")");
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw ToolError(shown + ": cannot write " + name + " (" + Why(n < 0 ? errno : ENOSPC) +
                      "); the site is left as it was");
    done += static_cast<std::size_t>(n);
  }
  // Readable by the web server, whatever the umask.
  if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0)
    throw ToolError(shown + ": cannot write " + name + " (" + Why(errno) +
                    "); the site is left as it was");
}

// The new site, whole and on disk, in a folder of its own beside the old.
std::string WriteNewSite(int parent_fd, const Place& place, const std::vector<SiteFile>& files) {
  std::string side;
  for (int tries = 0;; ++tries) {
    side = SideName(place.name, "new") + RandomPart();
    if (::mkdirat(parent_fd, side.c_str(), 0755) == 0) break;
    if (errno != EEXIST || tries == 100)
      throw ToolError(place.parent + ": cannot make a folder for the new site (" + Why(errno) +
                      "); the folder that holds the site must be writable by the user who "
                      "runs web");
  }
  try {
    Descriptor dir(::openat(parent_fd, side.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0 || ::fchmod(dir.get(), 0755) != 0)
      throw ToolError(place.parent + "/" + side + ": cannot open the new site's folder (" +
                      Why(errno) + ")");
    // The mark first: whatever a stop leaves of the folder is known as ours.
    WriteFile(dir.get(), kSiteMark, MarkText(files), place.shown);
    for (const SiteFile& file : files) WriteFile(dir.get(), file.name, file.content, place.shown);
    if (::fsync(dir.get()) != 0)
      throw ToolError(place.shown + ": cannot write the new site (" + Why(errno) + ")");
  } catch (...) {
    // Only this run wrote into the folder it made: its names go, then the folder.
    Descriptor dir(::openat(parent_fd, side.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ::unlinkat(dir.get(), kSiteMark, 0);
    for (const SiteFile& file : files) ::unlinkat(dir.get(), file.name.c_str(), 0);
    ::unlinkat(parent_fd, side.c_str(), AT_REMOVEDIR);
    throw;
  }
  return side;
}

bool NoExchangeHere(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

std::vector<std::string> ReplaceSite(const std::string& folder, const std::vector<SiteFile>& files,
                                     SiteSwap swap) {
  const Place place = PlaceOf(folder);
  Descriptor parent(::open(place.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0)
    throw ToolError(place.parent + ": cannot open the folder that holds the site (" + Why(errno) +
                    "); web makes only the site's own folder, so make that one first");
  std::vector<std::string> notes;

  struct stat status {};
  bool exists = true;
  if (::fstatat(parent.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) throw ToolError(place.shown + ": cannot look at it (" + Why(errno) + ")");
    exists = false;
  } else if (S_ISLNK(status.st_mode)) {
    throw ToolError(place.shown + " is a symbolic link; web follows none: name the folder it "
                    "points to, or remove the link");
  } else if (!S_ISDIR(status.st_mode)) {
    throw ToolError(place.shown + " is no folder; web replaces only a site it made: name "
                    "another folder");
  } else if (const std::string why = NotOurs(parent.get(), place.name, place.shown); !why.empty()) {
    throw ToolError(why);
  }

  // What an earlier run that was stopped left beside the site.
  for (const std::string& entry : Names(parent.get())) {
    if (!IsSideName(entry, place.name)) continue;
    if (::fstatat(parent.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode))
      continue;
    const std::string why = RemoveSite(parent.get(), entry, place.parent + "/" + entry);
    if (!why.empty()) notes.push_back("left " + place.parent + "/" + entry + ": " + why);
  }

  const std::string side = WriteNewSite(parent.get(), place, files);
  std::string old;
  int error = 0;
  if (!exists) {
    if (::renameat2(parent.get(), side.c_str(), parent.get(), place.name.c_str(),
                    RENAME_NOREPLACE) != 0) {
      error = errno;
      if (NoExchangeHere(error) &&
          ::renameat(parent.get(), side.c_str(), parent.get(), place.name.c_str()) == 0)
        error = 0;
    }
  } else if (swap == SiteSwap::kExchange &&
             ::renameat2(parent.get(), side.c_str(), parent.get(), place.name.c_str(),
                         RENAME_EXCHANGE) == 0) {
    old = side;
  } else if (swap == SiteSwap::kExchange && !NoExchangeHere(errno)) {
    error = errno;
  } else {
    // No exchange on this file system: the old site goes aside, the new one
    // takes its name, and for that instant there is no site (never half of one).
    old = FreeSideName(parent.get(), place.name, "old");
    if (::renameat(parent.get(), place.name.c_str(), parent.get(), old.c_str()) != 0) {
      error = errno;
      old.clear();
    } else if (::renameat(parent.get(), side.c_str(), parent.get(), place.name.c_str()) != 0) {
      error = errno;
      ::renameat(parent.get(), old.c_str(), parent.get(), place.name.c_str());
      old.clear();
    }
  }
  if (error != 0) {
    RemoveSite(parent.get(), side, side);
    throw ToolError(place.shown + ": cannot put the new site in place (" + Why(error) + ")" +
                    (error == EEXIST || error == ENOTEMPTY
                         ? "; something made it while the site was written: run web again"
                         : error == EBUSY ? "; if it is a mount point, name a folder inside it"
                                          : "") +
                    "; the site is left as it was");
  }
  ::fsync(parent.get());
  if (!old.empty()) {
    const std::string why = RemoveSite(parent.get(), old, place.parent + "/" + old);
    if (!why.empty()) notes.push_back("left the old site in " + place.parent + "/" + old + ": " + why);
  }
  return notes;
}

}  // namespace sysop
