// Packets in folders: found within bounds, written whole, set aside with
// the reason beside them.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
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
#include "league/league_settings.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// Finds league packets in folders, writes new ones and retires those dealt with, for the host and
// for a member board alike. A file that cannot be read does not stop a listing: its trouble is
// recorded in the packet and left to the caller. Changes to files run under the side's lock, are
// tied to that side's recovery and are then committed as one. Setting aside has a half before the
// commit and a half after it, so a caller can join several into a change of its own. The reason
// lies in a second file beside the packet, and the set-aside listings are built from those files.
constexpr const char* kWhySuffix = ".why";
constexpr std::size_t kMaxWhyBytes = 4096;

// The file whole, never through a link and never waiting on a pipe; at
// most one byte past the bound, so an oversized one is known as such, and
// kept to be set aside as it came.
void ReadPacketFile(FoundPacket& packet, data::FileSystem& fs) {
  base::BoundedRead read = data::ReadBoundedThrough(
      packet.path, league::kMaxPacketBytes, {.followLinks = false, .keepHead = true}, fs);
  switch (read.refusal) {
    case base::ReadRefusal::kNone: break;
    case base::ReadRefusal::kCannotOpen:
    case base::ReadRefusal::kCannotRead:
      packet.unreadable = std::string("cannot be read: ") + std::strerror(read.error);
      break;
    case base::ReadRefusal::kCannotStat:
    case base::ReadRefusal::kNotPlainFile: packet.unreadable = "no plain file"; break;
    case base::ReadRefusal::kTooLarge:
    case base::ReadRefusal::kGrewTooLarge:
      packet.unreadable = "larger than " + std::to_string(league::kMaxPacketBytes / 1024) +
                          " KiB, the most a packet may be";
      break;
  }
  // Moved whatever the refusal was: a packet marked unreadable may still carry text, and that text
  // is what AddSetAside writes out.
  packet.text = std::move(read.content);
}

// An empty name means the working folder. Without the dot, joining "" and "x.twy" with a slash
// would give "/x.twy", in the root folder.
std::string Shown(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

void MakeFolder(const std::string& folder, data::FileSystem& fs) {
  if (const int error = data::MakeFolders(fs, folder))
    throw ToolError(folder + ": cannot make the folder: " + std::strerror(error));
}

std::vector<FoundPacket> FindPackets(const std::string& folder, data::FileSystem& fs) {
  std::vector<std::string> names;
  if (fs.ListFolder(Shown(folder), names) != 0)
    throw ToolError(Shown(folder) + ": cannot read the folder: " + std::strerror(errno));
  std::vector<FoundPacket> found;
  for (const std::string& name : names) {
    if (!league::IsPacketFileName(name)) continue;
    found.push_back({name, Shown(folder) + "/" + name, {}, {}});
  }
  // A folder lists its names in no promised order; sorting by name makes each run take the packets
  // in the same order.
  std::sort(found.begin(), found.end(),
            [](const FoundPacket& a, const FoundPacket& b) { return a.name < b.name; });
  for (FoundPacket& packet : found) ReadPacketFile(packet, fs);
  return found;
}

std::vector<SentPacket> SentPackets(const league::LeagueFolder& folder, std::int64_t day,
                                    data::FileSystem& fs) {
  std::vector<SentPacket> sent;
  // The loop variable is a plain reference into the list FindPackets returned, so that a packet
  // that passes can be moved out rather than copied.
  for (FoundPacket& packet : FindPackets(league::kSentFolder, fs)) {
    // Must come before ReadHeader, since an unreadable packet's text may be empty or cut short.
    if (!packet.unreadable.empty()) continue;
    const league::Header header = league::ReadHeader(packet.text);
    if (header.leagueDay != day || !folder.FindMember(header.to)) continue;  // removed since
    sent.push_back({std::move(packet), header});
  }
  return sent;
}

void RemoveLeftovers(const std::string& folder, data::FileSystem& fs) {
  std::vector<std::string> names;
  if (fs.ListFolder(Shown(folder), names) != 0) return;  // the write that follows says why
  const std::string suffix = data::kNewFileSuffix;
  // A name counts only if what stands before the suffix is itself a packet's name, so other
  // programs' files in a shared folder stay. The size test keeps out a file named by the suffix
  // alone.
  for (const std::string& name : names)
    if (name.size() > suffix.size() && name.ends_with(suffix) &&
        league::IsPacketFileName(name.substr(0, name.size() - suffix.size())))
      fs.Unlink(Shown(folder) + "/" + name);
}

// Takes a relative folder as seen from where the tool was started: with start_dir "/home/bbs",
// "../in" becomes "/home/in". The path is worked out as text alone, without looking at the disk,
// so links in it are not resolved. Empty and absolute folders come back as they are.
std::string FromStart(const std::string& folder, const Context& context) {
  if (folder.empty() || folder.front() == '/' || context.start_dir.empty()) return folder;
  return (std::filesystem::path(context.start_dir) / folder).lexically_normal().string();
}

std::string BadFolder(Side side) {
  return side == Side::kHost ? league::kBadFolder : league::kMemberBadFolder;
}

// The lock is a local of this function, so it is held until change returns or throws.
void UnderLock(Side side, data::FileSystem& fs, const std::function<void()>& change) {
  if (side == Side::kHost) {
    league::LeagueLock lock(std::chrono::seconds(30), fs);
    change();
    return;
  }
  FolderLock lock(LockUse::kWrite, fs);
  // Has to succeed before change runs: a new change must not be laid over one that is still half
  // done.
  if (!lock.FinishPendingChange())
    throw ToolError("a change that a call left unfinished (twy.commit) is waiting; run the tool "
                    "as the owner of the game folder, which finishes it");
  change();
}

void RecoveredBy(Side side, data::FileChange& change, data::FileSystem& fs) {
  if (side == Side::kHost) {
    league::RecoveredByFolder(change, fs);
  } else {
    change.RecoveredBy(game::ChangeFiles(), GameFolderFiles(fs));
  }
}

// Either all the packets of a batch are committed together or, if something throws first, Commit
// is not reached.
void WritePackets(Side side, const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& packets,
                  data::FileSystem& fs) {
  MakeFolder(folder, fs);
  UnderLock(side, fs, [&] {
    // Swept under the lock and before this change begins, so the sweep cannot take away new files
    // of the change about to be made.
    RemoveLeftovers(folder, fs);
    data::FileChange change(fs);
    RecoveredBy(side, change, fs);
    for (const auto& [name, text] : packets) change.Replace(Shown(folder) + "/" + name, text);
    change.Commit();
  });
}

// A file already gone counts as removed. Another failure is reported but not thrown, because
// callers come here once the packet has been dealt with; a packet left behind is met again by the
// next run.
void RemoveTaken(const FoundPacket& packet, Context& context) {
  if (context.files->Unlink(packet.path) != 0 && errno != ENOENT)
    context.err << "tradewyn-sysop league: " << Echoed(packet.path) << ": cannot remove it ("
                << std::strerror(errno) << "); remove it by hand\n";
}

// For a packet that needs no copy kept: unlike SetAside, it writes nothing to the bad folder.
void RemoveApplied(const FoundPacket& packet, const std::string& what, Context& context) {
  RemoveTaken(packet, context);
  LogEvent("league receive: removed " + packet.name + ", " + what + ", which stayed in " +
               std::filesystem::path(packet.path).parent_path().string(),
           context.err);
}

// The copy and its reason are committed before the original is unlinked. A run stopped between the
// two leaves the packet in both places, not in neither.
void SetAside(Side side, const FoundPacket& packet, const std::string& why, Context& context) {
  data::FileSystem& fs = *context.files;
  MakeFolder(BadFolder(side), fs);
  UnderLock(side, fs, [&] {
    data::FileChange change(fs);
    RecoveredBy(side, change, fs);
    AddSetAside(side, packet, why, change);
    change.Commit();
  });
  SetAsideDone(side, packet, why, context);
}

// Only adds to the caller's change; nothing is final until the caller commits, after which it
// calls SetAsideDone. Packet and reason go into the same change so that one does not appear
// without the other.
void AddSetAside(Side side, const FoundPacket& packet, const std::string& why,
                 data::FileChange& change) {
  const std::string bad = BadFolder(side);
  change.Replace(bad + "/" + packet.name, packet.text);
  // The closing newline matters: SetAsideBefore takes a reason without one as incomplete.
  change.Replace(bad + "/" + packet.name + kWhySuffix, why + "\n");
}

void SetAsideDone(Side side, const FoundPacket& packet, const std::string& why,
                  Context& context) {
  const std::string bad = BadFolder(side);
  RemoveTaken(packet, context);
  LogEvent("league receive: set aside " + packet.name + " in " + bad + "/: " + why, context.err);
  context.out << "set aside " << packet.name << " in " << bad << "/: " << Echoed(why) << "\n";
}

// Gives the reason kept for this very packet if an earlier run set it aside but left the original
// in place. Name, size and bytes must all match; a different packet under the same name gives
// nullopt, as does a copy or reason that cannot be read.
std::optional<std::string> SetAsideBefore(Side side, const FoundPacket& packet,
                                          data::FileSystem& fs) {
  const std::string path = BadFolder(side) + "/" + packet.name;
  struct stat status {};
  // Lstat does not follow links, so a link is turned down here. Comparing sizes first spares
  // reading a file that cannot match.
  if (fs.Lstat(path, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::size_t>(status.st_size) != packet.text.size())
    return std::nullopt;
  try {
    if (data::ReadBoundedFile(path, packet.text.size(), fs) != packet.text) return std::nullopt;
    std::string why = data::ReadBoundedFile(path + kWhySuffix, kMaxWhyBytes, fs);
    if (!why.ends_with("\n")) return std::nullopt;
    // Takes off just the one newline AddSetAside put on, giving back the reason as it was first
    // passed in.
    why.pop_back();
    return why;
  } catch (const data::FileError&) {
    return std::nullopt;
  }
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
    // Turned into a UsageError so that a mistyped key counts as a mistake in the command line, not
    // as a bad packet.
    throw UsageError("\"" + arg + "\" is no public key: " + error.what());
  }
}

void ShowSetAside(Side side, std::ostream& out, data::FileSystem& fs) {
  const std::vector<std::string> bad = SetAsideList(side, fs);
  out << "set aside in " << BadFolder(side) << "/: " << bad.size() << "\n";
  for (const std::string& line : bad) out << "  " << EchoedCp437(line) << "\n";
}

std::vector<std::string> SetAsideList(Side side, data::FileSystem& fs) {
  std::vector<std::string> list;
  for (const SetAsideEntry& entry : SetAsideEntries(side, fs))
    list.push_back(entry.name + ": " + entry.why);
  return list;
}

std::vector<SetAsideEntry> SetAsideEntries(Side side, data::FileSystem& fs) {
  const std::string bad = BadFolder(side);
  std::vector<SetAsideEntry> list;
  std::vector<std::string> all;
  // A folder that cannot be listed gives an empty list, so a side that has set nothing aside yet
  // shows 0 rather than an error.
  if (fs.ListFolder(bad, all) != 0) return list;
  std::vector<std::string> names;
  // The 4 here and in the substr below is the length of kWhySuffix and must change with it.
  // "r0200001.twy.why" has 16 characters, and its first 12 give back "r0200001.twy".
  for (const std::string& name : all)
    if (name.size() > 4 && name.ends_with(kWhySuffix)) names.push_back(name);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string why;
    try {
      why = data::ReadBoundedFile(bad + "/" + name, kMaxWhyBytes, fs);
    } catch (const data::FileError& error) {
      // The read error stands in for the reason, so the packet is still listed and counted.
      why = error.what();
    }
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    list.push_back({name.substr(0, name.size() - 4), why});
  }
  return list;
}

}  // namespace sysop
