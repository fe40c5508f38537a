// The member's side of the mail: its reports named in the flow file for the
// host's address, and what status says of it.
#include <filesystem>
#include <ostream>

#include "league/bso.h"
#include "league/host_mail.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_mail.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> SpooledNames(const std::string& spool) {
  std::vector<std::string> names;
  if (!fs::is_directory(spool)) return names;
  for (const FoundPacket& packet : FindPackets(spool)) names.push_back(packet.name);
  return names;
}

}  // namespace

void QueueReports(const league::LeagueSettings& settings, const std::string& just_made,
                  Context& context) {
  if (settings.outbound.empty()) {  // the host's own board: its spool is the host's folder
    NoteMail(Side::kMember, {{0, just_made}}, {}, context);
    return;
  }
  const auto node = league::ParseFtnNode(settings.hostAddress);
  if (!node) throw ToolError("twy.ini's host is no FTN address");
  std::vector<std::string> paths;
  for (const std::string& name : SpooledNames(settings.spool))
    paths.push_back(fs::absolute(fs::path(settings.spool) / name).lexically_normal().string());
  std::optional<std::vector<std::string>> named;
  try {
    named = league::QueueForNode(settings.outbound,
                                 league::OutboundZone(settings.zone, node->zone), *node, paths);
  } catch (const league::BsoError& error) {
    throw ToolError(std::string(error.what()) + "; the report waits in " + settings.spool +
                    "/ for the next league send");
  }
  if (!named) {
    context.err << "tradewyn-sysop league: the host's outbound (" << settings.hostAddress
                << ") is kept busy by another program (.bsy); the report waits in "
                << settings.spool << "/: run league send again later\n";
    return;
  }
  std::vector<std::pair<int, std::string>> went;
  for (const std::string& path : *named) went.push_back({0, fs::path(path).filename().string()});
  NoteMail(Side::kMember, went, {}, context);
  if (!named->empty())
    LogEvent("league send: " + std::to_string(named->size()) +
                 " reports named for the mailer, to " + settings.hostAddress,
             context.err);
  context.out << named->size() << " reports named in the mailer's flow file for the host ("
              << settings.hostAddress << ")\n";
}

void MemberMailStatus(const league::LeagueSettings& settings, Context& context) {
  std::ostream& out = context.out;
  const MailBook book = ReadMailBook(Side::kMember);
  const auto went = book.went.find(0);
  const auto came = book.came.find(0);
  out << "mail: last report went "
      << (went == book.went.end() ? "never" : went->second.when + " (" + went->second.name + ")")
      << ", last market packet came "
      << (came == book.came.end() ? "never" : came->second.when + " (" + came->second.name + ")")
      << "\n";
  const std::vector<std::string> names = SpooledNames(settings.spool);
  if (settings.outbound.empty()) {
    out << "  no outbound set: reports are put in " << settings.spool << "/ for the host ("
        << names.size() << " there now)\n";
    return;
  }
  ShowOutboundWaiting(out, "  ", "reports", names, settings.outbound, settings.zone,
                      settings.hostAddress);
}

}  // namespace sysop
