// A member board's league settings: the [league] section of twy.ini.
//
//   [league]
//   ; the league's name, this board's number in it (1 to 255)
//   name = Harbour League
//   board = 3
//   ; the host's FTN address and public key (64 hex digits)
//   host = 1:234/5
//   host_key = 3f0c...
//   ; where the mailer puts what arrives, its outbound (BSO) folder, and
//   ; where packets wait to be sent (default: league)
//   inbound = /var/spool/binkd/in
//   outbound = /var/spool/binkd/out
//   spool = league
//   ; the zone the outbound holds, as the mailer's domain line gives it
//   ; (default: the host's zone)
//   zone = 1
//
// Values are taken whole (a ";" after a value is part of it). Without a
// [league] section (or without `name`) the folder is a lone board and
// nothing of the league is read or shown. The game's own settings reader
// leaves the section to this one.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_system.h"
#include "league/packet.h"

namespace league {

inline constexpr const char* kLeagueFile = data::kLeagueFile;  // the member's league state
inline constexpr const char* kBoardKeyFile = "twy.key";      // this board's secret key
// The member's own league files in its game folder: the book of what went
// and came, the packets set aside, and the reports made for a folder named
// on the command line, until they are there.
inline constexpr const char* kMemberMailBook = "league/mail.dat";
inline constexpr const char* kMemberBadFolder = "league/bad";
inline constexpr const char* kMemberOutbox = "league/out";

struct LeagueSettings {
  std::string name;
  int board = 0;
  std::string hostAddress;
  PublicKey hostKey;
  std::string inbound;
  std::string outbound;
  std::string spool;
  int zone = 0;  // 0: the host's zone is the outbound's
};

// Reads the [league] section of the twy.ini at `path`; nullopt for a lone
// board. A key it does not know, or a value out of bounds, is reported
// through `log` (with the line number) and makes the section unusable:
// then nullopt as well, so a bad setting never half-joins a league.
std::optional<LeagueSettings> LoadLeagueSettings(
    const std::string& path, const std::function<void(const std::string&)>& log,
    data::FileSystem& fs = data::SystemFileSystem());

// Whether `text` can name a folder in a settings file (twy.ini's [league],
// host.ini): 1 to 1024 bytes, no control byte.
bool IsFolderSetting(const std::string& text);

// The league the [league] section of the twy.ini at `path` names, also
// while its other settings are faulty (reported through `log` as above);
// empty for a lone board.
std::string LeagueNamed(const std::string& path,
                        const std::function<void(const std::string&)>& log);

// What a change of a member's game folder may write besides the game's own
// files (game::ChangeFiles), by name: league/mail.dat, the packets set
// aside in league/bad/ with their reasons, the reports waiting in
// league/out/, and the reports in the spool the [league] section
// names (a report is counted in the change that writes it). Every run in
// the folder, a caller's and the sysop's, finishes an unfinished change by
// this rule, so that none drops a report's half done. Empty for a lone
// board (no league named in the file at `settings_path`).
data::NameRule MemberFolderFiles(const std::string& settings_path,
                                 data::FileSystem& fs = data::SystemFileSystem());

}  // namespace league
