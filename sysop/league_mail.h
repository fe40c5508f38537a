// The league's packets through the sysop's mailer: into its outbound (BSO
// flow files under the busy flag), out of its inbound, and the book of what
// went and came, for `league status`.
#pragma once

#include <ctime>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "league/host_mail.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "sysop/commands.h"
#include "sysop/league.h"

namespace sysop {

// The last packet that went to or came from each board (0: the host, on a
// member): mail.dat in the league folder, league/mail.dat in a member's.
struct MailNote {
  std::string when;   // "YYYY-MM-DD HH:MM", local time
  std::string name;   // the packet's file name
  std::string where;  // the folder it went to by a send DIR (shown as echoed); empty: the mailer's
};
struct MailBook {
  std::map<int, MailNote> went;
  std::map<int, MailNote> came;
};
MailBook ReadMailBook(Side side, data::FileSystem& fs = data::SystemFileSystem());

// Adds what went and came now (board and packet name) to the book, one
// whole change under the side's lock; a failure is said on err (the book
// only informs). What went, went to the folder `where` (a send DIR), or
// to the mailer when it is empty.
void NoteMail(Side side, const std::vector<std::pair<int, std::string>>& went,
              const std::vector<std::pair<int, std::string>>& came, Context& context,
              const std::string& where = {});

// The same as part of `change`, a change of the side's folder made under
// its lock: what went is noted in the change that sends it.
void AddMailNotes(Side side, const std::vector<std::pair<int, std::string>>& went,
                  const std::vector<std::pair<int, std::string>>& came, data::FileChange& change,
                  data::FileSystem& fs, const std::string& where = {});

// A moment as the book writes it: "YYYY-MM-DD HH:MM", local time.
std::string BookTime(std::time_t moment);

// The packets in a mailer's inbound ready to take: those of the game's
// name pattern (FindPackets), but for one changed in the last minute that
// does not yet end in its signature line, which the mailer may still be
// writing: it is left for the next run, with a line saying so.
std::vector<FoundPacket> FindArrived(const std::string& folder, Context& context);

// host.ini in the league folder; nullopt when there is none. ToolError,
// with each problem said on err, when it cannot be used.
std::optional<league::HostMail> ReadHostMail(Context& context);

// What became of a removed board's packets waiting in host.ini's spool.
struct Withdrawn {
  int removed = 0;     // taken out of the spool
  int fromMailer = 0;  // of those, named in its flow file, now marked sent
  int busy = 0;        // its outbound stayed busy: left where they are
};
// Takes the packets waiting in the spool for `member` (just removed) out
// of it, first marking as sent the flow file's lines that name them, under
// the node's busy flag. Throws ToolError or league::BsoError when the
// spool or the outbound cannot be worked on.
Withdrawn WithdrawSpooled(const league::HostMail& mail, const league::Member& member,
                          data::FileSystem& fs);

// The host's send without a folder: the last league day's packets into
// host.ini's spool and named in the mailer's flow files, the host's own
// board's straight into its inbound.
int HostSendByMail(Context& context);

// The bounds host.ini sets on what a board may claim, or the defaults
// without host.ini; ToolError when host.ini cannot be used.
league::ClaimBounds HostBounds(Context& context);

// The folders the host's receive takes reports from without a folder named:
// host.ini's inbound, and its own board's outbound.
std::vector<FoundPacket> HostArrived(Context& context);

// The member's reports waiting in its spool, named in the flow file for the
// host's address in the member's outbound; with no outbound set, the spool
// is the host's own folder and the report is there already. False, with a
// line on context.err, when the flow file could not name them (they wait
// in the spool for the next send).
bool QueueReports(const league::LeagueSettings& settings, const std::string& just_made,
                  Context& context);

// The status line of what waits for the node at `address`: `names` (the
// packets spooled for it, each a `what`: "packet"), which of them the node's flow
// file in `outbound` already names, and the flow file's other files.
void ShowOutboundWaiting(std::ostream& out, const std::string& indent, const char* what,
                         const std::vector<std::string>& names, const std::string& outbound,
                         int zone_setting, const std::string& address);

// The mail lines of `league status`.
void HostMailStatus(const league::LeagueFolder& folder, Context& context);
void MemberMailStatus(const league::LeagueSettings& settings, Context& context);

}  // namespace sysop
