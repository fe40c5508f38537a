// The host's side of the mail: the day's market packets into the mailer's
// outbound (its own board's straight into that board's inbound), the
// boards' reports out of the mailer's inbound, and what status says of it.
#include <filesystem>
#include <map>
#include <ostream>

#include "base/text.h"
#include "league/bso.h"
#include "league/host_mail.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_mail.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

std::optional<league::HostMail> ReadHostMail(Context& context) {
  bool usable = true;
  auto mail = league::LoadHostMail(
      [&](const std::string& line) { context.err << "tradewyn-sysop league: " << line << "\n"; },
      &usable);
  if (!usable)
    throw ToolError(std::string(league::kHostMailFile) +
                    " cannot be used (see above); mend it, and nothing is sent or received "
                    "until then");
  return mail;
}

league::HostMail HostMailFor(const char* what, Context& context) {
  const auto mail = ReadHostMail(context);
  if (!mail)
    throw UsageError(std::string("league ") + what + " needs a folder: give one, or set the " +
                     "mailer's folders in the league folder's " + league::kHostMailFile);
  return *mail;
}

std::string Absolute(const std::string& path) {
  return fs::absolute(path).lexically_normal().string();
}

void MakeFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw ToolError(folder + ": cannot make the folder: " + error.message());
}

struct Waiting {
  std::string name;
  int to = 0;
};

// The packets in `folder` and whom each is for; unreadable ones are skipped.
std::vector<Waiting> WaitingIn(const std::string& folder) {
  std::vector<Waiting> waiting;
  if (!fs::is_directory(folder)) return waiting;
  for (const FoundPacket& packet : FindPackets(folder)) {
    if (!packet.unreadable.empty()) continue;
    try {
      waiting.push_back({packet.name, league::ReadHeader(packet.text).to});
    } catch (const league::PacketError&) {
    }
  }
  return waiting;
}

}  // namespace

int HostSendByMail(Context& context) {
  RequireFolderOwner();
  const league::HostMail mail = HostMailFor("send", context);
  MakeFolder(mail.spool);
  if (mail.board) MakeFolder(mail.boardInbound);
  std::vector<std::pair<int, std::string>> went;
  std::vector<league::Member> members;
  std::int64_t day = 0;
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& change) {
    day = folder.host.day;
    members = folder.members;
    if (day == 0) throw ToolError("no league day has run yet; run league day first");
    if (folder.host.sentDay == day) return false;  // in the spool already, or sent
    for (const FoundPacket& packet : FindPackets(league::kSentFolder)) {
      if (!packet.unreadable.empty()) continue;
      const league::Header header = league::ReadHeader(packet.text);
      if (header.leagueDay != day) continue;
      if (mail.board != 0 && header.to == mail.board) {
        change.Replace(mail.boardInbound + "/" + packet.name, packet.text);
        went.push_back({header.to, packet.name});
      } else {
        change.Replace(mail.spool + "/" + packet.name, packet.text);
      }
    }
    folder.host.sentDay = day;
    return true;
  });
  const std::size_t direct = went.size();

  // Every packet waiting in the spool, today's and any a busy node kept.
  std::map<int, std::vector<std::string>> by_board;
  for (const Waiting& packet : WaitingIn(mail.spool)) by_board[packet.to].push_back(packet.name);
  int busy = 0;
  for (const auto& [board, names] : by_board) {
    const league::Member* member = nullptr;
    for (const league::Member& known : members)
      if (known.board == board) member = &known;
    if (!member) {
      context.err << "tradewyn-sysop league: " << names.size() << " packets in " << mail.spool
                  << "/ are for board " << board << ", which is no member; remove them by hand\n";
      continue;
    }
    if (mail.outbound.empty())
      throw ToolError(std::string(league::kHostMailFile) +
                      " names no outbound: set the mailer's outbound folder there");
    const auto node = league::ParseFtnNode(member->address);
    if (!node) continue;  // add-board takes only addresses that parse
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Absolute(mail.spool + "/" + name));
    std::optional<std::vector<std::string>> named;
    try {
      named = league::QueueForNode(mail.outbound, league::OutboundZone(mail.zone, node->zone),
                                   *node, paths);
    } catch (const league::BsoError& error) {
      throw ToolError(std::string(error.what()) + "; the packets wait in " + mail.spool +
                      "/ for the next league send");
    }
    if (!named) {
      ++busy;
      context.err << "tradewyn-sysop league: board " << board << " (" << member->address
                  << "): another program keeps its outbound busy (.bsy); its packets wait in "
                  << mail.spool << "/: run league send again later\n";
      continue;
    }
    for (const std::string& path : *named) went.push_back({board, fs::path(path).filename().string()});
  }
  NoteMail(Side::kHost, went, {}, context);
  LogEvent("league send: league day " + std::to_string(day) + ": " + std::to_string(direct) +
               " packets to the host's own board, " + std::to_string(went.size() - direct) +
               " named for the mailer" +
               (busy ? ", " + std::to_string(busy) + " boards busy" : std::string()),
           context.err);
  context.out << "league day " << day << ": " << direct << " packets put in the host's own "
              << "board's inbound, " << went.size() - direct << " named in the mailer's flow "
              << "files" << (busy ? "; " + std::to_string(busy) + " boards busy, try again later"
                                  : std::string())
              << "\n";
  return 0;
}

std::vector<FoundPacket> HostArrived(Context& context) {
  const league::HostMail mail = HostMailFor("receive", context);
  if (mail.inbound.empty() && mail.board == 0)
    throw ToolError(std::string(league::kHostMailFile) +
                    " names no inbound: set the mailer's inbound folder there");
  std::vector<FoundPacket> found;
  if (!mail.inbound.empty()) found = FindArrived(mail.inbound, context);
  if (mail.board != 0 && fs::is_directory(mail.boardOutbound))
    for (FoundPacket& packet : FindArrived(mail.boardOutbound, context))
      found.push_back(std::move(packet));
  return found;
}

void HostMailStatus(const league::LeagueFolder& folder, Context& context) {
  std::ostream& out = context.out;
  std::optional<league::HostMail> mail;
  try {
    mail = ReadHostMail(context);
  } catch (const ToolError& error) {
    out << "mail: " << error.what() << "\n";
    return;
  }
  if (!mail) {
    out << "mail: no " << league::kHostMailFile << "; packets travel by league send DIR and "
        << "league receive DIR\n";
    return;
  }
  out << "mail: outbound " << (mail->outbound.empty() ? "(none)" : mail->outbound)
      << ", inbound " << (mail->inbound.empty() ? "(none)" : mail->inbound) << ", spool "
      << mail->spool << "\n";
  const MailBook book = ReadMailBook(Side::kHost);
  const std::vector<Waiting> spooled = WaitingIn(mail->spool);
  const std::vector<Waiting> direct = mail->board ? WaitingIn(mail->boardInbound)
                                                  : std::vector<Waiting>{};
  for (const league::Member& member : folder.members) {
    out << "  board " << member.board << " (" << base::Cp437ToUtf8(member.name) << "): ";
    const auto went = book.went.find(member.board);
    const auto came = book.came.find(member.board);
    out << "last went "
        << (went == book.went.end() ? "never" : went->second.when + " (" + went->second.name + ")")
        << ", last came "
        << (came == book.came.end() ? "never" : came->second.when + " (" + came->second.name + ")")
        << "\n";
    std::vector<std::string> names;
    const bool own = member.board == mail->board;
    for (const Waiting& packet : own ? direct : spooled)
      if (packet.to == member.board) names.push_back(packet.name);
    if (own) {
      out << "    delivered directly; not applied yet: " << names.size() << "\n";
      continue;
    }
    ShowOutboundWaiting(out, "    ", "packets", names, mail->outbound, mail->zone,
                        member.address);
  }
}

}  // namespace sysop
