// The host's settings: host.ini in the league folder, the mailer's folders
// and the bounds on what a board may claim.
//
//   ; where the mailer puts what arrives (the boards' reports)
//   inbound = /var/spool/ftn/inb
//   ; the mailer's outbound (BSO) folder, and the zone it holds (binkd's
//   ; domain line; default: each board's own zone)
//   outbound = /var/spool/ftn/outb
//   zone = 1
//   ; where packets wait until the mailer has sent them (default: spool)
//   spool = spool
//   ; the host's own board, fed without the mailer: its number, the folder
//   ; its market packets are put in (its [league] inbound; default local/in)
//   ; and the folder its reports are taken from (its [league] spool;
//   ; default local/out)
//   board = 1
//   board_inbound = local/in
//   board_outbound = local/out
//   ; one board's failed-purchase rises of one stock in one league day
//   ; count up to this many dollars (default 5.00, what 50 bring)
//   max_rise = 5.00
//   ; a player whose cash or net worth is above this many dollars stays out
//   ; of the league ranking (default 1000 times the league's starting cash)
//   max_wealth = 5000000
//
// Every key is optional; a folder not starting with "/" is in the league
// folder. Without host.ini, `league send` and `receive` take a folder on
// the command line.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "league/report_check.h"

namespace league {

inline constexpr const char* kHostMailFile = "host.ini";

struct HostMail {
  std::string inbound;
  std::string outbound;
  int zone = 0;  // 0: each destination's own zone is the outbound's
  std::string spool = "spool";
  int board = 0;  // 0: the host runs no board of its own in the league
  std::string boardInbound = "local/in";
  std::string boardOutbound = "local/out";
  ClaimBounds bounds;
};

// Reads host.ini in the working directory (a league folder); nullopt when
// there is none. An unknown key or a value out of bounds is reported
// through `log` with its line number and makes the file unusable (then
// nullopt too, and `usable` false), so that a typing error never sends a
// packet astray.
std::optional<HostMail> LoadHostMail(const std::function<void(const std::string&)>& log,
                                     bool* usable = nullptr);

// The zone an outbound holds, by the settings: `zone` when set, else the
// destination's own.
inline int OutboundZone(int zone_setting, int destination_zone) {
  return zone_setting > 0 ? zone_setting : destination_zone;
}

}  // namespace league
