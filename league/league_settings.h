// A member board's league settings: the [league] section of twy.ini.
//
//   [league]
//   name = Harbour League          ; the league's name
//   board = 3                      ; this board's number in it (1 to 255)
//   host = 1:234/5                 ; the host's FTN address
//   host_key = 64 hex digits       ; the host's public key
//   inbound = /var/spool/binkd/in  ; where the mailer puts what arrives
//   outbound = /var/spool/binkd/out; the mailer's outbound (BSO) folder
//   spool = league                 ; where packets wait to be sent
//
// Without a [league] section (or without `name`) the folder is a lone
// board and nothing of the league is read or shown.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "league/packet.h"

namespace league {

inline constexpr const char* kLeagueFile = "league.dat";     // the member's league state
inline constexpr const char* kBoardKeyFile = "twy.key";      // this board's secret key

struct LeagueSettings {
  std::string name;
  int board = 0;
  std::string hostAddress;
  PublicKey hostKey;
  std::string inbound;
  std::string outbound;
  std::string spool;
};

// Reads the [league] section of the twy.ini at `path`; nullopt for a lone
// board. A key it does not know, or a value out of bounds, is reported
// through `log` (with the line number) and makes the section unusable:
// then nullopt as well, so a bad setting never half-joins a league.
std::optional<LeagueSettings> LoadLeagueSettings(
    const std::string& path, const std::function<void(const std::string&)>& log);

}  // namespace league
