// The `league` commands of the tool: what the host's and the member's
// sides share. The host's commands work in a league folder (host.dat), the
// member's in a game folder whose twy.ini has a [league] section.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "data/file_change.h"
#include "data/file_system.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "league/packet.h"
#include "sysop/commands.h"

namespace sysop {

// One packet found in a folder: its name there and its text, or why it
// could not be read within bounds.
struct FoundPacket {
  std::string name;
  std::string path;
  std::string text;
  std::string unreadable;  // empty when `text` holds the whole file
};

// Files of the game's packet name pattern in `folder`, plain files only
// (never through a link), each read within the packets' bound; name order.
// Throws ToolError when the folder cannot be read. Every call goes through
// `fs`, as every file call of the league's commands does.
std::vector<FoundPacket> FindPackets(const std::string& folder,
                                     data::FileSystem& fs = data::SystemFileSystem());

// The market packets of league day `day` in the league folder's sent/,
// each with its header, for the boards that are still members (one removed
// since gets none). Throws league::PacketError for a packet there whose
// header cannot be read.
struct SentPacket {
  FoundPacket packet;
  league::Header header;
};
std::vector<SentPacket> SentPackets(const league::LeagueFolder& folder, std::int64_t day,
                                    data::FileSystem& fs);

// Removes the new files (NAME.twy-new) that a write of packets cut short
// left in `folder`, of the packets' name pattern only: never a file of
// anyone else's. Its next run in the folder does this before it writes.
void RemoveLeftovers(const std::string& folder, data::FileSystem& fs);

// Makes `folder` and those above it when missing; ToolError naming it.
void MakeFolder(const std::string& folder, data::FileSystem& fs);

// The host works in its league folder, a member in its game folder.
enum class Side { kHost, kMember };

// Where a side sets packets aside: bad/ in the league folder, league/bad/
// in a member's game folder.
std::string BadFolder(Side side);

// Runs `change` under the folder's lock (the league folder's, or the game
// folder's as a call takes it), after any change a run left unfinished.
void UnderLock(Side side, data::FileSystem& fs, const std::function<void()>& change);

// Tells `change` which files the recovery of the side's folder carries out
// (the league folder's or the game folder's); any other file it writes is
// renamed into place.
void RecoveredBy(Side side, data::FileChange& change, data::FileSystem& fs);

// Sets a packet aside: NAME (its bytes) and NAME.why (one line) in the
// side's bad folder, one change under the lock; the packet leaves the
// folder it was found in; one twy.log line names why.
void SetAside(Side side, const FoundPacket& packet, const std::string& why, Context& context);

// SetAside in two halves, for a change that sets several packets aside
// among files of its own: the two files into `change` (the side's, under
// its lock, with the bad folder made), then, once it is committed, the
// packet out of its folder and the twy.log line.
void AddSetAside(Side side, const FoundPacket& packet, const std::string& why,
                 data::FileChange& change);
void SetAsideDone(Side side, const FoundPacket& packet, const std::string& why,
                  Context& context);

// Why `packet` was set aside before, when the side's bad folder holds its
// very bytes under its name and the reason beside them; nullopt otherwise.
std::optional<std::string> SetAsideBefore(Side side, const FoundPacket& packet,
                                          data::FileSystem& fs);

// Each packet set aside and why, "NAME: why" a line, in name order.
std::vector<std::string> SetAsideList(Side side, data::FileSystem& fs);

// The same, as the packet's name and why apart.
struct SetAsideEntry {
  std::string name;
  std::string why;
};
std::vector<SetAsideEntry> SetAsideEntries(Side side, data::FileSystem& fs);

// An FTN address and a public key given on the command line, each
// refused with UsageError naming what was typed.
std::string FtnAddressArg(const std::string& arg);
league::PublicKey PublicKeyArg(const std::string& arg);

// Status's last lines: how many packets are set aside in the side's bad
// folder, then each with why.
void ShowSetAside(Side side, std::ostream& out, data::FileSystem& fs);

// Writes packets into `folder` (made when missing) under the side's lock:
// each file whole or not at all, each renamed into place, after the
// leftovers of an earlier write cut short there are removed.
void WritePackets(Side side, const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& packets,
                  data::FileSystem& fs);

// Removes a packet taken from an inbound folder; a failure is said on err.
void RemoveTaken(const FoundPacket& packet, Context& context);

// Removes a packet that was applied (or taken) already but stayed in the
// inbound (a run stopped before it removed it): one line in the log, no
// packet set aside.
void RemoveApplied(const FoundPacket& packet, const std::string& what, Context& context);

// A folder named on the command line, from where the tool was started.
std::string FromStart(const std::string& folder, const Context& context);

// The member's settings from twy.ini; ToolError when the folder is in no
// league.
league::LeagueSettings MemberSettings(Context& context);

// The league subcommands, by side.
int LeagueCreate(const Args& args, Context& context);
int LeagueAddBoard(const Args& args, Context& context);
int LeagueRemoveBoard(const Args& args, Context& context);
int LeagueDayCommand(const Args& args, Context& context);
int HostSend(const Args& args, Context& context);
int HostReceive(const Args& args, Context& context);
int HostStatus(const Args& args, Context& context);
int HostStandings(const Args& args, Context& context);

int LeagueJoin(const Args& args, Context& context);
int LeagueLeave(const Args& args, Context& context);
int MemberSend(const Args& args, Context& context);
int MemberReceive(const Args& args, Context& context);
int MemberStatus(const Args& args, Context& context);
int MemberStandings(const Args& args, Context& context);

}  // namespace sysop
