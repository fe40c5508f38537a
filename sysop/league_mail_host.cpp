// The host's side of the mail: the day's market packets into the mailer's
// outbound (its own board's straight into that board's inbound), the
// boards' reports out of the mailer's inbound, and what status says of it.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>

#include "base/text.h"
#include "league/bso.h"
#include "league/ftn_address.h"
#include "league/host_mail.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_mail.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {

namespace fs = std::filesystem;

std::optional<league::HostMail> ReadHostMail(Context& context) {
  bool usable = true;
  // The loader reports each problem through the callback, so they are on err before the single
  // ToolError below is thrown.
  auto mail = league::LoadHostMail(
      [&](const std::string& line) {
        context.err << "tradewyn-sysop league: " << Echoed(line) << "\n";
      },
      &usable);
  // Tested before `mail` is returned, so that a broken host.ini is never taken for a missing one:
  // HostBounds would then quietly go on with the default bounds.
  if (!usable)
    throw ToolError(std::string(league::kHostMailFile) +
                    " cannot be used (see above); mend it, and nothing is sent or received "
                    "until then");
  return mail;
}

namespace {

// For the commands that cannot work without host.ini: a missing file, which ReadHostMail allows,
// becomes a usage error here. `what` is the subcommand named in the message.
league::HostMail HostMailFor(const char* what, Context& context) {
  const auto mail = ReadHostMail(context);
  if (!mail)
    throw UsageError(std::string("league ") + what + " needs a folder: give one, or set the " +
                     "mailer's folders in the league folder's " + league::kHostMailFile);
  return *mail;
}

// Sending and withdrawing both name spool files through this, so that the path looked for in the
// flow file is spelled as the one put there. It works on the text of the path only and does not
// follow links.
std::string Absolute(const std::string& path) {
  return fs::absolute(path).lexically_normal().string();
}

struct Waiting {
  std::string name;
  int to = 0;
};

// The packets in `folder` and whom each is for; unreadable ones are skipped.
std::vector<Waiting> WaitingIn(const std::string& folder, data::FileSystem& files) {
  std::vector<Waiting> waiting;
  struct stat status {};
  // A folder that is not there yet holds nothing waiting, so status can be asked for before a
  // first send has made the spool.
  if (files.Stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) return waiting;
  for (const FoundPacket& packet : FindPackets(folder, files)) {
    if (!packet.unreadable.empty()) continue;
    // A packet whose header cannot be read has no known board. It is left in the folder and out of
    // the list, and the others still go on.
    try {
      waiting.push_back({packet.name, league::ReadHeader(packet.text).to});
    } catch (const league::PacketError&) {
    }
  }
  return waiting;
}

}  // namespace

// Works in two steps. The first puts the last league day's packets into the folders, once a day;
// the second offers whatever lies in the spool to the mailer's flow files on each run. Running it
// again is therefore how packets held up by a busy node get out.
int HostSendByMail(Context& context) {
  RequireFolderOwner();
  data::FileSystem& files = *context.files;
  const league::HostMail mail = HostMailFor("send", context);
  MakeFolder(mail.spool, files);
  if (mail.board) MakeFolder(mail.boardInbound, files);
  std::vector<std::pair<int, std::string>> went;
  std::vector<league::Member> members;
  std::int64_t day = 0;
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& marked) {
    // Copied out before any return, because the second step and the closing messages need the day
    // and the members even when this change writes nothing.
    day = folder.host.day;
    members = folder.members;
    if (day == 0) throw ToolError("no league day has run yet; run league day first");
    // Ends only this change. The code after it still queues what waits in the spool.
    if (folder.host.sentDay == day) return false;  // in the spool already, or sent
    // The packets whole in the spool first, then the day marked sent: a
    // run stopped between writes the same bytes again.
    RemoveLeftovers(mail.spool, files);
    if (mail.board) RemoveLeftovers(mail.boardInbound, files);
    // A change of its own for the packets, committed before the day is set as sent. `marked` is
    // the outer change of the league folder and carries the note that goes with that mark.
    data::FileChange change(files);
    league::RecoveredByFolder(change, files);
    for (const auto& [packet, header] : SentPackets(folder, day, files)) {
      // The host's own board needs no mailer, so its packet has gone once it is in the inbound and
      // is listed here. A packet put in the spool is listed only when a flow file names it,
      // further down.
      if (mail.board != 0 && header.to == mail.board) {
        change.Replace(mail.boardInbound + "/" + packet.name, packet.text);
        went.push_back({header.to, packet.name});
      } else {
        change.Replace(mail.spool + "/" + packet.name, packet.text);
      }
    }
    change.Commit();
    folder.host.sentDay = day;
    // What went to the host's own board is noted as the day is marked sent.
    AddMailNotes(Side::kHost, went, {}, marked, files);
    return true;
  }, std::chrono::seconds(30), files);
  // Splits `went` in two: the entries before it are noted already by AddMailNotes, those after it
  // are left for NoteMail. With 1 direct packet and 3 named later, NoteMail gets the last 3. On a
  // second run for the same day it is 0.
  const std::size_t direct = went.size();

  // Every packet waiting in the spool, today's and any a busy node kept.
  std::map<int, std::vector<std::string>> by_board;
  for (const Waiting& packet : WaitingIn(mail.spool, files))
    by_board[packet.to].push_back(packet.name);
  int busy = 0;
  int failed = 0;  // boards whose packets no flow file could name
  const auto not_named = [&](int board, const std::string& address, const std::string& why) {
    ++failed;
    context.err << "tradewyn-sysop league: board " << board << " (" << address << "): " << why
                << "; its packets wait in " << mail.spool << "/ for the next league send\n";
  };
  // A board that is unknown, busy or cannot be named is reported and passed over, so it does not
  // hold up the boards after it.
  for (const auto& [board, names] : by_board) {
    const league::Member* member = nullptr;
    for (const league::Member& known : members)
      if (known.board == board) member = &known;
    if (!member) {
      context.err << "tradewyn-sysop league: board " << board << " is no member: remove its "
                  << Counted(static_cast<std::int64_t>(names.size()), "packet") << " in "
                  << Echoed(mail.spool) << "/ by hand\n";
      continue;
    }
    // Asked only once a member's packet waits in the spool, so a host that serves just its own
    // board needs no outbound. The packets stay in the spool when this throws, and a later send
    // finds them there.
    if (mail.outbound.empty())
      throw ToolError(std::string(league::kHostMailFile) +
                      " names no outbound: set the mailer's outbound folder there");
    // members.dat is read with the same reader: every member's address parses.
    const auto node = league::ParseFtnAddress(member->address);
    if (!node) {
      not_named(board, member->address, "no FTN address the mailer's outbound can name");
      continue;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Absolute(mail.spool + "/" + name));
    // Three outcomes are kept apart: an exception counts the board as failed, no value as busy,
    // and a list holds the paths to note as gone.
    std::optional<std::vector<std::string>> named;
    try {
      named = league::QueueForNode(mail.outbound, league::OutboundZone(mail.zone, node->zone),
                                   *node, paths, {}, files);
    } catch (const league::BsoError& error) {
      not_named(board, member->address, error.what());
      continue;
    }
    if (!named) {
      ++busy;
      context.err << "tradewyn-sysop league: board " << board << " (" << member->address
                  << "): another program keeps its outbound busy (.bsy); its packets wait in "
                  << Echoed(mail.spool) << "/: run league send again later\n";
      continue;
    }
    // Only the paths handed back are noted, not all that were offered. The book keeps bare file
    // names, so the folder is cut off.
    for (const std::string& path : *named) went.push_back({board, fs::path(path).filename().string()});
  }
  NoteMail(Side::kHost, {went.begin() + static_cast<std::ptrdiff_t>(direct), went.end()}, {},
           context);
  LogEvent("league send: league day " + std::to_string(day) + ": " +
               Counted(static_cast<std::int64_t>(direct), "packet") +
               " to the host's own board, " + std::to_string(went.size() - direct) +
               " named for the mailer" +
               (busy ? ", " + Counted(busy, "board") + " busy" : std::string()) +
               (failed ? ", " + Counted(failed, "board") + " not named" : std::string()),
           context.err);
  context.out << "league day " << day << ": " << Counted(direct, "packet")
              << " put in the host's own board's inbound, " << went.size() - direct
              << " named in the mailer's flow files"
              << (busy ? "; " + Counted(busy, "board") + " busy, try again later" : std::string())
              << (failed ? "; " + Counted(failed, "board") + " not named (see above)"
                         : std::string())
              << "\n";
  // A board left without its packets is the sysop's to hear of (cron mails it).
  return busy || failed ? 1 : 0;
}

league::ClaimBounds HostBounds(Context& context) {
  const auto mail = ReadHostMail(context);
  return mail ? mail->bounds : league::ClaimBounds{};
}

Withdrawn WithdrawSpooled(const league::HostMail& mail, const league::Member& member,
                          data::FileSystem& fs) {
  Withdrawn withdrawn;
  std::vector<std::string> names;
  for (const Waiting& packet : WaitingIn(mail.spool, fs))
    if (packet.to == member.board) names.push_back(packet.name);
  // With nothing waiting for the board, the outbound and its busy flag are not touched.
  if (names.empty()) return withdrawn;
  // The mailer is told first, so that it never looks for a file gone.
  const auto node = league::ParseFtnAddress(member.address);
  // Without a parsed address or an outbound, HostSendByMail could not have named these packets
  // either, so the files are removed straight away.
  if (node && !mail.outbound.empty()) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Absolute(mail.spool + "/" + name));
    const auto marked = league::WithdrawFromNode(
        mail.outbound, league::OutboundZone(mail.zone, node->zone), *node, paths, {}, fs);
    // The flow file may still name the packets, so none is deleted: they are all counted as busy
    // and the caller gets `removed` as 0.
    if (!marked) {
      withdrawn.busy = static_cast<int>(names.size());
      return withdrawn;
    }
    withdrawn.fromMailer = static_cast<int>(marked->size());
  }
  for (const std::string& name : names) {
    std::error_code error;
    // Before `::` only namespaces and types are looked up, so this is std::filesystem and not the
    // parameter `fs`. A file that has already gone gives false without an error: it is not
    // counted, and the loop goes on.
    if (fs::remove(fs::path(mail.spool) / name, error)) ++withdrawn.removed;
    // Stops at the first file that cannot be removed. Those before it are gone by then, and their
    // count is lost with the exception.
    if (error) throw ToolError(mail.spool + "/" + name + ": cannot remove it: " + error.message());
  }
  return withdrawn;
}

std::vector<FoundPacket> HostArrived(Context& context) {
  const league::HostMail mail = HostMailFor("receive", context);
  // Either source is enough: a host with its own board set may leave the mailer's inbound empty.
  if (mail.inbound.empty() && mail.board == 0)
    throw ToolError(std::string(league::kHostMailFile) +
                    " names no inbound: set the mailer's inbound folder there");
  std::vector<FoundPacket> found;
  if (!mail.inbound.empty()) found = FindArrived(mail.inbound, context);
  struct stat status {};
  // A missing outbound of the host's own board is no error, it simply adds no reports. They come
  // after those from the mailer's inbound.
  if (mail.board != 0 && context.files->Stat(mail.boardOutbound, &status) == 0 &&
      S_ISDIR(status.st_mode))
    for (FoundPacket& packet : FindArrived(mail.boardOutbound, context))
      found.push_back(std::move(packet));
  return found;
}

void HostMailStatus(const league::LeagueFolder& folder, Context& context) {
  std::ostream& out = context.out;
  std::optional<league::HostMail> mail;
  // A host.ini that cannot be used costs only the mail lines: the error is shown as one of them
  // and the rest of the status can still be printed.
  try {
    mail = ReadHostMail(context);
  } catch (const ToolError& error) {
    out << "mail: " << Echoed(error.what()) << "\n";
    return;
  }
  if (!mail) {
    out << "mail: no " << league::kHostMailFile << "; packets travel by league send DIR and "
        << "league receive DIR\n";
    return;
  }
  out << "mail: outbound " << (mail->outbound.empty() ? "(none)" : Echoed(mail->outbound))
      << ", inbound " << (mail->inbound.empty() ? "(none)" : Echoed(mail->inbound)) << ", spool "
      << Echoed(mail->spool) << "\n";
  const MailBook book = ReadMailBook(Side::kHost, *context.files);
  const std::vector<Waiting> spooled = WaitingIn(mail->spool, *context.files);
  // Both folders are read once, before the loop, and then sorted out by board for each member.
  const std::vector<Waiting> direct = mail->board ? WaitingIn(mail->boardInbound, *context.files)
                                                  : std::vector<Waiting>{};
  for (const league::Member& member : folder.members) {
    out << "  board " << member.board << " (" << EchoedCp437(member.name) << "): ";
    const auto went = book.went.find(member.board);
    const auto came = book.came.find(member.board);
    out << "last went "
        << (went == book.went.end() ? "never" : went->second.when + " (" + went->second.name + ")")
        << ", last came "
        << (came == book.came.end() ? "never" : came->second.when + " (" + came->second.name + ")")
        << "\n";
    std::vector<std::string> names;
    // The own board's packets are looked for in its inbound, the other members' in the spool, just
    // as HostSendByMail puts them there.
    const bool own = member.board == mail->board;
    for (const Waiting& packet : own ? direct : spooled)
      if (packet.to == member.board) names.push_back(packet.name);
    if (own) {
      // No flow file names these, so the count of packets still in the inbound is all there is to
      // show and the outbound line is skipped.
      out << "    delivered directly; not applied yet: " << names.size() << "\n";
      continue;
    }
    ShowOutboundWaiting(out, "    ", "packet", names, mail->outbound, mail->zone,
                        member.address);
  }
}

}  // namespace sysop
