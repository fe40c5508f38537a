// web: the market as a static site, from a game folder (a lone board or a
// league's member) or from the host's league folder. It only reads the
// folder it runs in; it writes nothing there and logs nothing.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>

#include "base/text.h"
#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "game/visible_text.h"
#include "league/host.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "league/member.h"
#include "league/report_check.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_mail.h"
#include "sysop/web.h"

namespace sysop {
namespace {

constexpr std::size_t kMaxStyleBytes = 1024 * 1024;
constexpr const char* kIniFile = "twy.ini";

void Ignore(const std::string&) {}

// Largest first; equal holdings keep the order they came in (the ranking's).
void KeepTopHolders(std::vector<WebHolder>& holders) {
  std::stable_sort(holders.begin(), holders.end(),
                   [](const WebHolder& a, const WebHolder& b) { return a.shares > b.shares; });
  if (holders.size() > static_cast<std::size_t>(kWebHolders)) holders.resize(kWebHolders);
}

std::string BoardNameOf(const std::vector<league::BoardName>& names, int board) {
  for (const league::BoardName& known : names)
    if (known.board == board) return known.name;
  return "Board " + std::to_string(board);
}

// The board's own players, ranked as every logon ranks them, and their
// holdings.
void BoardPlayers(game::Game& game, WebMarket& market, std::vector<WebInvestor>& investors) {
  RankPlayers(game);
  for (int r = 1; r <= std::min(game.players.playerCount, kWebInvestors); ++r)
    investors.push_back({game.Row(r).playerName, "", game.NetWorth(r)});
  for (int s = 1; s <= data::kStockCount; ++s) {
    for (int r = 1; r <= game.players.playerCount; ++r) {
      const double held = data::ValueOf(game.Row(r).holdings[s - 1]);
      if (held > 0) market.holders[s - 1].push_back({game.Row(r).playerName, "", held});
    }
    KeepTopHolders(market.holders[s - 1]);
  }
}

// A game folder: a lone board, or a member whose market is the league's.
WebMarket GameMarket(Context& context) {
  Session session(context.clock);
  std::optional<league::LeagueState> state;
  {
    FolderLock lock(LockUse::kRead);
    if (!lock.FinishPendingChange())
      throw ToolError("a change that a call left unfinished (twy.commit) is waiting; run the "
                      "tool as the owner of the game folder, which finishes it");
    LoadTables(session.game);
    if (league::IsMemberFolder(kIniFile, Ignore)) state = league::ReadLeagueState();
  }
  WebMarket market;
  market.stocks = session.game.stocks;
  market.day = session.game.day;
  if (!state) {
    BoardPlayers(session.game, market, market.investors);
    return market;
  }
  // Settings that cannot be read still leave the board on the league's
  // market; league.dat names the league then.
  const auto settings = league::LoadLeagueSettings(kIniFile, Ignore);
  market.kind = WebSiteKind::kMember;
  market.league = settings ? settings->name : state->league;
  market.leagueDay = state->appliedDay;
  for (const league::RankedInvestor& investor : state->ranking)
    market.investors.push_back(
        {investor.playerName, BoardNameOf(state->boards, investor.board), investor.netWorth});
  for (const league::BoardName& board : state->boards) {
    WebBoard known;
    known.number = board.board;
    known.name = board.name;
    market.boards.push_back(known);
    if (settings && board.board == settings->board) market.boardName = board.name;
  }
  BoardPlayers(session.game, market, market.boardInvestors);
  return market;
}

// When the host took the board's last report: the stored report's time.
std::string TakenAt(int board) {
  struct stat status {};
  if (::stat(league::ReportPath(board).c_str(), &status) != 0) return "at a time not known";
  return BookTime(status.st_mtime);
}

// The host's league folder: the league's market, every board's last report.
WebMarket HostMarket(Context& context) {
  const league::ClaimBounds bounds = HostBounds(context);
  WebMarket market;
  league::LeagueFolder folder;
  {
    league::LeagueLock lock;
    folder = league::ReadLeagueFolder();
    market.stocks = data::ReadStockFile();
    market.day = data::ReadDayFile();
  }
  market.kind = WebSiteKind::kHost;
  market.league = folder.host.league;
  market.leagueDay = folder.host.day;
  const std::map<int, league::BoardReport> reports = league::StoredReports(folder);
  std::vector<league::BoardName> names;
  for (const league::Member& member : folder.members) {
    names.push_back({member.board, member.name});
    WebBoard board;
    board.number = member.board;
    board.name = member.name;
    board.address = member.address;
    const auto report = reports.find(member.board);
    if (report != reports.end()) {
      board.reported = true;
      board.reportTaken = TakenAt(member.board);
      board.players = report->second.players.size();
      if (report->second.appliedSequence > 0) board.tradesOnDay = report->second.appliedDay;
    }
    market.boards.push_back(board);
  }
  for (const league::RankedInvestor& investor : league::LeagueRanking(
           reports, league::WealthBound(bounds, market.day)))
    market.investors.push_back(
        {investor.playerName, BoardNameOf(names, investor.board), investor.netWorth});
  // The holders of the boards that trade on the league's market, as the
  // ranking counts them.
  for (int s = 1; s <= data::kStockCount; ++s) {
    for (const auto& [number, report] : reports) {
      if (report.appliedSequence == 0) continue;
      for (const league::ReportedPlayer& player : report.players) {
        const double held = data::ValueOf(player.holdings[s - 1]);
        if (held > 0)
          market.holders[s - 1].push_back({player.playerName, BoardNameOf(names, number), held});
      }
    }
    KeepTopHolders(market.holders[s - 1]);
  }
  return market;
}

}  // namespace

int Web(const Args& args, Context& context) {
  std::string out, css_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--css") {
      if (i + 1 == args.size()) throw UsageError("--css needs the style sheet's file");
      css_path = args[++i];
    } else if (args[i].starts_with("-")) {
      throw UsageError("unknown option \"" + args[i] + "\"");
    } else if (out.empty()) {
      out = args[i];
    } else {
      throw UsageError("web takes one folder, the site's; \"" + args[i] + "\" is one more");
    }
  }
  if (out.empty())
    throw UsageError("web needs the folder to write the site into, e.g. web /var/www/html/tradewyn");
  const std::string css =
      css_path.empty() ? BuiltInStyle()
                       : data::ReadBoundedFile(FromStart(css_path, context), kMaxStyleBytes);
  WebMarket market;
  try {
    market = league::IsLeagueFolder() ? HostMarket(context) : GameMarket(context);
  } catch (const league::LeagueFolderError& error) {
    throw ToolError(error.what());
  } catch (const league::PacketError& error) {
    throw ToolError(error.what());
  }
  const std::vector<SiteFile> files = SiteFiles(market, css);
  const std::string folder = FromStart(out, context);
  for (const std::string& note : ReplaceSite(folder, files))
    context.err << "tradewyn-sysop web: " << note << "\n";
  context.out << "wrote the market of "
              << base::Cp437ToUtf8(game::VisibleText(market.day.lastMarketDate)) << " (" << files.size()
              << " files) to " << folder << "\n";
  return 0;
}

}  // namespace sysop
