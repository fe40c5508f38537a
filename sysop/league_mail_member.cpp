// The member's side of the mail: its reports named in the flow file for the
// host's address, and what status says of it.
#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "league/bso.h"
#include "league/ftn_address.h"
#include "league/host_mail.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_mail.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

// Names the member's waiting reports in the mailer's flow file for the host, and prints the mail
// part of league status. QueueReports and MemberMailStatus both list folders through SpooledNames,
// which returns an empty list when the folder cannot be examined or is no directory. QueueReports
// notes reports under number 0 and MemberMailStatus looks up number 0 in the mail book, so the two
// must keep to the same number.
std::vector<std::string> SpooledNames(const std::string& spool, data::FileSystem& files) {
  std::vector<std::string> names;
  struct stat status {};
  if (files.Stat(spool, &status) != 0 || !S_ISDIR(status.st_mode)) return names;
  for (const FoundPacket& packet : FindPackets(spool, files)) names.push_back(packet.name);
  return names;
}

}  // namespace

// False leaves the reports in the spool, and MemberSend turns it into exit status 1; a host
// address that does not parse throws instead. With an outbound set, just_made is not used: the
// whole spool is offered, so a report left by an earlier failed send goes along.
bool QueueReports(const league::LeagueSettings& settings, const std::string& just_made,
                  Context& context) {
  if (settings.outbound.empty()) {  // the host's own board: its spool is the host's folder
    NoteMail(Side::kMember, {{0, just_made}}, {}, context);
    return true;
  }
  const auto node = league::ParseFtnAddress(settings.hostAddress);
  if (!node) throw ToolError("twy.ini's host is no FTN address");
  std::vector<std::string> paths;
  // Flow file lines carry absolute paths, so they hold whatever folder the mailer runs in.
  for (const std::string& name : SpooledNames(settings.spool, *context.files))
    paths.push_back(fs::absolute(fs::path(settings.spool) / name).lexically_normal().string());
  std::optional<std::vector<std::string>> named;
  try {
    named = league::QueueForNode(settings.outbound,
                                 league::OutboundZone(settings.zone, node->zone), *node, paths, {},
                                 *context.files);
  } catch (const league::BsoError& error) {
    context.err << "tradewyn-sysop league: " << error.what() << "; the report waits in "
                << settings.spool << "/ for the next league send\n";
    return false;
  }
  // No value means the host's node was busy. An empty list is still success: it only skips the log
  // line below.
  if (!named) {
    context.err << "tradewyn-sysop league: the host's outbound (" << settings.hostAddress
                << ") is kept busy by another program (.bsy); the report waits in "
                << Echoed(settings.spool) << "/: run league send again later\n";
    return false;
  }
  std::vector<std::pair<int, std::string>> went;
  for (const std::string& path : *named) went.push_back({0, fs::path(path).filename().string()});
  NoteMail(Side::kMember, went, {}, context);
  if (!named->empty())
    LogEvent("league send: " + Counted(static_cast<std::int64_t>(named->size()), "report") +
                 " named for the mailer, to " + settings.hostAddress,
             context.err);
  context.out << Counted(static_cast<std::int64_t>(named->size()), "report")
              << " named in the mailer's flow file for the host (" << settings.hostAddress
              << ")\n";
  return true;
}

void MemberMailStatus(const league::LeagueSettings& settings, Context& context) {
  std::ostream& out = context.out;
  const MailBook book = ReadMailBook(Side::kMember, *context.files);
  const auto went = book.went.find(0);
  const auto came = book.came.find(0);
  // Stays empty both when no report ever went and when the last one was noted without a folder.
  const std::string to_folder = went == book.went.end() ? "" : went->second.where;
  out << "mail: last report went "
      << (went == book.went.end() ? "never"
                                  : went->second.when +
                                        (to_folder.empty() ? "" : " to " + to_folder) + " (" +
                                        went->second.name + ")")
      << ", last market packet came "
      << (came == book.came.end() ? "never" : came->second.when + " (" + came->second.name + ")")
      << "\n";
  // A folder remembered from an earlier league send DIR counts here only while no outbound is set;
  // with one, the spool is listed instead.
  if (settings.outbound.empty() && !to_folder.empty()) {
    // The host takes every board's reports from there: this board's are counted.
    std::size_t there = 0;
    // Each match adds 1: three packets there, two of them this board's reports, give 2.
    for (const std::string& name : SpooledNames(to_folder, *context.files))
      there += league::NamesBoard(name, league::PacketKind::kBoardReport, settings.board);
    out << "  no outbound set: reports go to " << to_folder << " by league send DIR ("
        << there << " of this board's there now)\n";
    return;
  }
  // These names are not filtered by board, unlike those in the shared folder above.
  const std::vector<std::string> names = SpooledNames(settings.spool, *context.files);
  if (settings.outbound.empty()) {
    out << "  no outbound set: reports are put in " << Echoed(settings.spool) << "/ for the host ("
        << names.size() << " there now)\n";
    return;
  }
  ShowOutboundWaiting(out, "  ", "report", names, settings.outbound, settings.zone,
                      settings.hostAddress);
}

}  // namespace sysop
