// When a league's board is late. Late is an alarm, so it is rare: a board
// is late when no report of it confirms the packet of the league day
// before the last one (so right after a league day none is late for the
// day just run), or when its mail is stuck: packets waiting for it for
// more than a day. A member finds itself behind when it has had no market
// packet for more than a day: its last market is older than yesterday's.
// A nightly job that finds this says so in one line on standard error and
// exits with 1, so that cron or the timer tells the sysop.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "data/file_system.h"
#include "league/host_mail.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "league/packet.h"
#include "sysop/tool.h"

namespace sysop {

// How long a packet may wait in a folder before its mail is stuck.
inline constexpr std::time_t kStuckSeconds = 24 * 60 * 60;

// Why a member board is late at the host.
struct BoardLate {
  // The oldest league day, up to the one before the last, whose packet
  // went to the board and no report of it confirms; 0 for none.
  std::int64_t unconfirmedDay = 0;
  // Since when packets for it have waited in the spool (the host's own
  // board: its inbound), more than a day ("YYYY-MM-DD HH:MM"); empty for
  // none.
  std::string waitingSince;
};

// The late boards among the members, by board number: from the books and
// the reports taken, and the packets waiting in host.ini's folders (none
// without host.ini) at `now`.
std::map<int, BoardLate> LateBoards(const league::LeagueFolder& folder,
                                    const std::map<int, league::BoardReport>& reports,
                                    const std::optional<league::HostMail>& mail,
                                    data::FileSystem& fs, std::time_t now);

// "late: has not confirmed the packet of league day 2; its packets have
// waited in the spool since 2027-01-05 00:30".
std::string LateText(const BoardLate& late, bool own_board);

// The host's alarm once its league day is done: a line on context.err
// naming the late boards and one in twy.log; 1 when there are any, else 0.
int SayLateBoards(const league::LeagueFolder& folder, const std::map<int, BoardLate>& late,
                  const std::string& command, Context& context);

// How far a member board is behind, at `today` ("MM-DD-YYYY") and `now`.
struct MemberLate {
  // Days since the market it last applied (the day file's date), when
  // more than one; 0 when it is not behind or has applied none.
  long marketDays = 0;
  // The board's reports waiting in `reports_folder` for more than a day,
  // and since when ("YYYY-MM-DD HH:MM") the oldest has.
  int reportsWaiting = 0;
  std::string reportsSince;
};
MemberLate MemberLateness(bool applied_any, const std::string& market_date,
                          const std::string& today, int board,
                          const std::string& reports_folder, data::FileSystem& fs,
                          std::time_t now);

// "no market packet for 2 days".
std::string MarketDaysText(long days);

}  // namespace sysop
