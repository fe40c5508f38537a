// The site's folder on Windows, replaced as one change as on POSIX (see
// web.h): the new site is written whole into a folder beside the old, the
// old one goes aside and the new one takes its name, and only a folder this
// tool made (its mark lists every file in it) is ever emptied. Windows has
// no exchange of two folders, so for the instant between the two renames
// there is no site (never half of one). The folder that holds the site is
// held open while the tool works in it, without leave to rename or remove
// it, and no reparse point (a symbolic link, a junction) is opened through
// or followed: one is removed as itself or refused.
#include <windows.h>

#include <algorithm>
#include <set>

#include "base/windows_api.h"
#include "sysop/game_folder.h"
#include "sysop/web.h"
#include "sysop/web_site_names.h"

namespace sysop {
namespace {

using base::windows::Narrow;
using base::windows::Wide;

std::string Why(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string why = n ? Narrow(std::wstring(text, n)) : "Windows error " + std::to_string(error);
  LocalFree(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
    why.pop_back();
  return why;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

struct Place {
  std::string shown;   // as the sysop named it
  std::string parent;  // the folder that holds it
  std::string name;    // its name there
};

Place PlaceOf(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  std::size_t cut = path.find_last_of("/\\");
  // "C:site" is "site" in the drive's working folder.
  if (cut == std::string::npos && path.size() > 2 && path[1] == ':') cut = 1;
  Place place{folder, "", cut == std::string::npos ? path : path.substr(cut + 1)};
  if (cut == std::string::npos)
    place.parent = ".";
  else if (path[cut] == ':')
    place.parent = path.substr(0, 2) + ".";
  else if (cut == 0 || (cut == 2 && path[1] == ':'))
    place.parent = path.substr(0, cut + 1);
  else
    place.parent = path.substr(0, cut);
  if (place.name.empty() || place.name == "." || place.name == ".." || place.name.back() == ':')
    throw ToolError("\"" + folder +
                    "\" names no folder of its own; name the site's folder, e.g. "
                    "C:\\inetpub\\wwwroot\\tradewyn");
  return place;
}

std::string Join(const std::string& folder, const std::string& name) {
  return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// What is at `path` itself (a reparse point is not followed), or
// INVALID_FILE_ATTRIBUTES with `error` set.
DWORD AttributesOf(const std::string& path, DWORD& error) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
    return data.dwFileAttributes;
  error = GetLastError();
  return INVALID_FILE_ATTRIBUTES;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

struct Entry {
  std::string name;
  DWORD attributes;
};

std::vector<Entry> Entries(const std::string& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileExW(Wide(Join(folder, "*")).c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") entries.push_back({name, found.dwFileAttributes});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// Adds the files the mark in `folder` lists to `listed`; false when there
// is no mark, or it is no mark of plain names that this tool writes.
bool ReadMark(const std::string& folder, std::set<std::string>& listed) {
  Handle file(CreateFileW(Wide(Join(folder, kSiteMark)).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.ok() || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nFileSizeHigh != 0 || info.nFileSizeLow > kMaxMarkBytes)
    return false;
  std::string text(info.nFileSizeLow, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    DWORD n = 0;
    if (!ReadFile(file.get(), text.data() + got, static_cast<DWORD>(text.size() - got), &n,
                  nullptr) ||
        n == 0)
      return false;
    got += n;
  }
  return ParseMark(text, "/\\:", listed);
}

// Why `folder` is no site of ours to empty; empty when it is one (or is
// empty). Nothing is followed.
std::string NotOurs(const std::string& folder, const std::string& shown) {
  const std::vector<Entry> entries = Entries(folder);
  if (entries.empty()) return {};
  std::set<std::string> listed;
  if (!ReadMark(folder, listed))
    return shown + " holds files and is no site that web made (it has no " +
           std::string(kSiteMark) +
           "); web replaces only its own sites, so that a mistyped folder is never emptied: name a "
           "new or empty folder";
  for (const Entry& entry : entries) {
    if (entry.name == kSiteMark) continue;
    const bool plain = !IsFolder(entry.attributes) || IsLink(entry.attributes);
    if (!listed.count(entry.name) || !plain)
      return shown + " holds " + entry.name +
             ", which web did not write; web replaces the whole "
             "folder, so move it out first (keep the sysop's own files beside the site)";
  }
  return {};
}

// Removes an entry as itself: a link to a folder is a folder's entry.
bool RemoveEntry(const std::string& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(Wide(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return IsFolder(attributes) ? RemoveDirectoryW(Wide(path).c_str())
                              : DeleteFileW(Wide(path).c_str());
}

// Removes a site folder of ours: each file it lists, then the folder.
// Returns why not, when it is no longer only ours.
std::string RemoveSite(const std::string& folder, const std::string& shown) {
  DWORD error = 0;
  const DWORD attributes = AttributesOf(folder, error);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return shown + ": cannot look at it (" + Why(error) + ")";
  if (IsLink(attributes) || !IsFolder(attributes)) return shown + " is no folder of web's own";
  const std::string why = NotOurs(folder, shown);
  if (!why.empty()) return why;
  for (const Entry& entry : Entries(folder))
    if (!RemoveEntry(Join(folder, entry.name), entry.attributes))
      return shown + ": cannot remove " + entry.name + " (" + Why(GetLastError()) + ")";
  if (!RemoveDirectoryW(Wide(folder).c_str()))
    return shown + ": cannot remove the folder (" + Why(GetLastError()) + ")";
  return {};
}

std::string FreeSideName(const std::string& parent, const std::string& name, const char* kind) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string side = SideName(name, kind) + RandomPart();
    DWORD error = 0;
    if (AttributesOf(Join(parent, side), error) == INVALID_FILE_ATTRIBUTES &&
        (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
      return side;
  }
  throw ToolError("cannot find a free name beside the site for the old one");
}

void WriteFile(const std::string& folder, const std::string& name, const std::string& content,
               const std::string& shown) {
  Handle file(CreateFileW(Wide(Join(folder, name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
  if (!file.ok())
    throw ToolError(shown + ": cannot write " + name + " (" + Why(GetLastError()) + ")");
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
    if (!::WriteFile(file.get(), content.data() + done, want, &n, nullptr) || n == 0)
      throw ToolError(shown + ": cannot write " + name + " (" + Why(GetLastError()) +
                      "); the site is left as it was");
    done += n;
  }
  if (!FlushFileBuffers(file.get()))
    throw ToolError(shown + ": cannot write " + name + " (" + Why(GetLastError()) +
                    "); the site is left as it was");
}

// The new site, whole and on disk, in a folder of its own beside the old.
std::string WriteNewSite(const Place& place, const std::vector<SiteFile>& files) {
  std::string side;
  for (int tries = 0;; ++tries) {
    side = SideName(place.name, "new") + RandomPart();
    if (CreateDirectoryW(Wide(Join(place.parent, side)).c_str(), nullptr)) break;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS || tries == 100)
      throw ToolError(place.parent + ": cannot make a folder for the new site (" + Why(error) +
                      "); the folder that holds the site must be writable by the user who "
                      "runs web");
  }
  const std::string made = Join(place.parent, side);
  try {
    // The mark first: whatever a stop leaves of the folder is known as ours.
    WriteFile(made, kSiteMark, MarkText(files), place.shown);
    for (const SiteFile& file : files) WriteFile(made, file.name, file.content, place.shown);
  } catch (...) {
    // Only this run wrote into the folder it made: its names go, then the folder.
    DeleteFileW(Wide(Join(made, kSiteMark)).c_str());
    for (const SiteFile& file : files) DeleteFileW(Wide(Join(made, file.name)).c_str());
    RemoveDirectoryW(Wide(made).c_str());
    throw;
  }
  return side;
}

bool Rename(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH);
}

}  // namespace

std::vector<std::string> ReplaceSite(const std::string& folder, const std::vector<SiteFile>& files,
                                     SiteSwap) {
  const Place place = PlaceOf(folder);
  // Held so that the folder that holds the site stays where it is.
  Handle parent(CreateFileW(Wide(place.parent).c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent.ok())
    throw ToolError(place.parent + ": cannot open the folder that holds the site (" +
                    Why(GetLastError()) +
                    "); web makes only the site's own folder, so make that one first");
  std::vector<std::string> notes;

  const std::string target = Join(place.parent, place.name);
  DWORD error = 0;
  const DWORD attributes = AttributesOf(target, error);
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      throw ToolError(place.shown + ": cannot look at it (" + Why(error) + ")");
  } else if (IsLink(attributes)) {
    throw ToolError(place.shown +
                    " is a symbolic link or a junction; web follows none: name the "
                    "folder it points to, or remove the link");
  } else if (!IsFolder(attributes)) {
    throw ToolError(place.shown +
                    " is no folder; web replaces only a site it made: name "
                    "another folder");
  } else if (const std::string why = NotOurs(target, place.shown); !why.empty()) {
    throw ToolError(why);
  }

  // What an earlier run that was stopped left beside the site.
  for (const Entry& entry : Entries(place.parent)) {
    if (!IsSideName(entry.name, place.name) || !IsFolder(entry.attributes) ||
        IsLink(entry.attributes))
      continue;
    const std::string left = Join(place.parent, entry.name);
    const std::string why = RemoveSite(left, left);
    if (!why.empty()) notes.push_back("left " + left + ": " + why);
  }

  const std::string side = WriteNewSite(place, files);
  const std::string made = Join(place.parent, side);
  std::string old;
  DWORD failed = 0;
  if (!exists) {
    if (!Rename(made, target)) failed = GetLastError();
  } else {
    // No exchange on Windows: the old site goes aside, the new one takes
    // its name, and for that instant there is no site.
    old = Join(place.parent, FreeSideName(place.parent, place.name, "old"));
    if (!Rename(target, old)) {
      failed = GetLastError();
      old.clear();
    } else if (!Rename(made, target)) {
      failed = GetLastError();
      Rename(old, target);
      old.clear();
    }
  }
  if (failed != 0) {
    RemoveSite(made, made);
    throw ToolError(place.shown + ": cannot put the new site in place (" + Why(failed) + ")" +
                    (failed == ERROR_ALREADY_EXISTS || failed == ERROR_DIR_NOT_EMPTY
                         ? "; something made it while the site was written: run web again"
                     : failed == ERROR_ACCESS_DENIED || failed == ERROR_SHARING_VIOLATION
                         ? "; a program may hold a file of the site open (a web server, "
                           "an editor): try again"
                         : "") +
                    "; the site is left as it was");
  }
  if (!old.empty()) {
    const std::string why = RemoveSite(old, old);
    if (!why.empty()) notes.push_back("left the old site in " + old + ": " + why);
  }
  return notes;
}

}  // namespace sysop
