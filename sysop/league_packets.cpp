// Packets in folders: found within bounds, written whole, set aside with
// the reason beside them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "base/text.h"
#include "data/bounded_file.h"
#include "data/file_change.h"
#include "data/file_error.h"
#include "league/ftn_address.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

constexpr const char* kWhySuffix = ".why";
constexpr std::size_t kMaxWhyBytes = 4096;

// The file whole, never through a link and never waiting on a pipe; at
// most one byte past the bound, so an oversized one is known as such.
void ReadPacketFile(FoundPacket& packet) {
  const int fd = ::open(packet.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    packet.unreadable = std::string("cannot be read: ") + std::strerror(errno);
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    packet.unreadable = "no plain file";
    ::close(fd);
    return;
  }
  std::string text(league::kMaxPacketBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) packet.unreadable = std::string("cannot be read: ") + std::strerror(errno);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  if (got > league::kMaxPacketBytes)
    packet.unreadable = "larger than " + std::to_string(league::kMaxPacketBytes / 1024) +
                        " KiB, the most a packet may be";
  packet.text = std::move(text);
}

void MakeFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw ToolError(folder + ": cannot make the folder: " + error.message());
}

std::string Shown(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

std::vector<FoundPacket> FindPackets(const std::string& folder) {
  DIR* dir = ::opendir(Shown(folder).c_str());
  if (!dir)
    throw ToolError(Shown(folder) + ": cannot read the folder: " + std::strerror(errno));
  std::vector<FoundPacket> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!league::IsPacketFileName(name)) continue;
    found.push_back({name, Shown(folder) + "/" + name, {}, {}});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const FoundPacket& a, const FoundPacket& b) { return a.name < b.name; });
  for (FoundPacket& packet : found) ReadPacketFile(packet);
  return found;
}

std::string FromStart(const std::string& folder, const Context& context) {
  if (folder.empty() || folder.front() == '/' || context.start_dir.empty()) return folder;
  return (std::filesystem::path(context.start_dir) / folder).lexically_normal().string();
}

std::string BadFolder(Side side) { return side == Side::kHost ? "bad" : "league/bad"; }

void UnderLock(Side side, const std::function<void()>& change) {
  if (side == Side::kHost) {
    league::LeagueLock lock;
    change();
    return;
  }
  FolderLock lock(LockUse::kWrite);
  if (!lock.FinishPendingChange())
    throw ToolError("a change that a call left unfinished (twy.commit) is waiting; run the tool "
                    "as the owner of the game folder, which finishes it");
  change();
}

void RecoveredBy(Side side, data::FileChange& change) {
  if (side == Side::kHost) {
    league::RecoveredByFolder(change);
  } else {
    change.RecoveredBy(game::ChangeFiles());
  }
}

void WritePackets(Side side, const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& packets) {
  MakeFolder(folder);
  UnderLock(side, [&] {
    data::FileChange change;
    RecoveredBy(side, change);
    for (const auto& [name, text] : packets) change.Replace(Shown(folder) + "/" + name, text);
    change.Commit();
  });
}

void RemoveTaken(const FoundPacket& packet, Context& context) {
  if (::unlink(packet.path.c_str()) != 0 && errno != ENOENT)
    context.err << "tradewyn-sysop league: " << Echoed(packet.path) << ": cannot remove it ("
                << std::strerror(errno) << "); remove it by hand\n";
}

void SetAside(Side side, const FoundPacket& packet, const std::string& why, Context& context) {
  const std::string bad = BadFolder(side);
  MakeFolder(bad);
  UnderLock(side, [&] {
    data::FileChange change;
    RecoveredBy(side, change);
    change.Replace(bad + "/" + packet.name, packet.text);
    change.Replace(bad + "/" + packet.name + kWhySuffix, why + "\n");
    change.Commit();
  });
  RemoveTaken(packet, context);
  LogEvent("league receive: set aside " + packet.name + " in " + bad + "/: " + why, context.err);
  context.out << "set aside " << packet.name << " in " << bad << "/: " << Echoed(why) << "\n";
}

std::string FtnAddressArg(const std::string& arg) {
  if (!league::IsFtnAddress(arg))
    throw UsageError("\"" + arg + "\" is no FTN address the mailer's outbound can name (" +
                     league::kFtnAddressRule + ")");
  return arg;
}

league::PublicKey PublicKeyArg(const std::string& arg) {
  try {
    return league::PublicKeyFromText(arg);
  } catch (const league::PacketError& error) {
    throw UsageError("\"" + arg + "\" is no public key: " + error.what());
  }
}

void ShowSetAside(Side side, std::ostream& out) {
  const std::vector<std::string> bad = SetAsideList(side);
  out << "set aside in " << BadFolder(side) << "/: " << bad.size() << "\n";
  for (const std::string& line : bad) out << "  " << EchoedCp437(line) << "\n";
}

std::vector<std::string> SetAsideList(Side side) {
  std::vector<std::string> list;
  for (const SetAsideEntry& entry : SetAsideEntries(side)) list.push_back(entry.name + ": " + entry.why);
  return list;
}

std::vector<SetAsideEntry> SetAsideEntries(Side side) {
  const std::string bad = BadFolder(side);
  std::vector<SetAsideEntry> list;
  DIR* dir = ::opendir(bad.c_str());
  if (!dir) return list;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.ends_with(kWhySuffix)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string why;
    try {
      why = data::ReadBoundedFile(bad + "/" + name, kMaxWhyBytes);
    } catch (const data::FileError& error) {
      why = error.what();
    }
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    list.push_back({name.substr(0, name.size() - 4), why});
  }
  return list;
}

}  // namespace sysop
