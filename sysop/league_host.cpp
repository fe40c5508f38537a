// The host's league commands: create, add-board, day, and its send,
// receive, status and standings. They work in the league folder.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_change.h"
#include "base/text.h"
#include "game/cp437.h"
#include "league/host.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "sysop/bulletin.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_mail.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

std::string DefaultWorld(const Context& context) {
  for (const std::string& dir : context.world_dirs)
    if (!dir.empty() && fs::exists(fs::path(dir) / data::kStockFile)) return dir;
  throw ToolError("the default world is not where it was installed; give a world with "
                  "--from DIR");
}

bool Exists(const char* path) {
  struct stat status {};
  return ::lstat(path, &status) == 0;
}

int BoardNumberOf(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("\"" + text + "\" is no board number from 1 to 255");
  const int board = std::stoi(text);
  if (board < 1 || board > league::kMaxBoards)
    throw UsageError("\"" + text + "\" is no board number from 1 to 255");
  return board;
}

std::map<int, league::BoardReport> Reports(const league::LeagueFolder& folder) {
  std::map<int, league::BoardReport> reports;
  for (const auto& [board, text] : folder.reportTexts) {
    const league::Member* member = folder.FindMember(board);
    if (!member) continue;
    try {
      reports[board] = league::ReadBoardReport(text, member->key);
    } catch (const league::PacketError&) {
    }
  }
  return reports;
}

std::string BoardName(const league::LeagueFolder& folder, int board) {
  const league::Member* member = folder.FindMember(board);
  return member ? member->name : "board " + std::to_string(board);
}

}  // namespace

int LeagueCreate(const Args& args, Context& context) {
  std::string folder, name, from;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--into" && i + 1 < args.size()) {
      folder = args[++i];
    } else if (args[i] == "--from") {
      if (i + 1 == args.size()) throw UsageError("--from needs the folder of a world");
      from = args[++i];
    } else if (name.empty() && !args[i].starts_with("--")) {
      name = args[i];
    } else {
      throw UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  if (!league::IsLeagueName(name))
    throw UsageError("league create needs the league's name: 1 to " +
                     std::to_string(league::kMaxLeagueName) +
                     " printable ASCII characters, e.g. league create \"Harbour League\"");
  const fs::path world =
      fs::weakly_canonical(fs::absolute(from.empty() ? DefaultWorld(context) : from));
  data::StockTable stocks = data::ReadStockFile((world / data::kStockFile).string());
  const data::DayFile day = data::ReadDayFile((world / data::kDayFile).string());
  data::ReadNewsFile((world / data::kNewsFile).string());
  const std::string news = data::ReadBoundedFile((world / data::kNewsFile).string(), 1024 * 1024);
  for (data::Stock& stock : stocks) stock.sharesHeld = "0";  // the boards hold them

  const std::string shown = PrepareFolder(folder);
  InFolder in_folder(folder);
  for (const char* file : {league::kHostFile, league::kHostKeyFile, data::kStockFile})
    if (Exists(file))
      throw ToolError(shown + " already holds a league or a game (" + file +
                      "); create never overwrites one - pick another folder");
  for (const char* sub : {league::kReportsFolder, league::kSentFolder, league::kBadFolder})
    fs::create_directories(sub);
  const league::KeyPair keys = league::MakeKeyPair();
  league::LeagueLock lock;
  league::WriteSecretKeyFile(league::kHostKeyFile, keys.secretKey);
  data::FileChange change;
  league::RecoveredByFolder(change);
  change.Replace(data::kStockFile, data::StockFileText(stocks));
  change.Replace(data::kPlayerFile, data::PlayerFileText(data::PlayerTable{}));
  change.Replace(data::kDayFile, data::DayFileText(day));
  change.Replace(data::kNewsFile, news);
  change.Replace(league::kHostPublicFile, league::PublicKeyText(keys.publicKey) + "\n");
  change.Replace(league::kMembersFile, "");
  change.Replace(league::kAllotmentsFile, "");
  change.Replace(league::kEventsFile, "");
  change.Replace(league::kHostFile, league::HostStateText({name, 0, 0, "", 0}));
  change.Commit();
  LogEvent("league create: made the league \"" + name + "\" from " + world.string(),
           context.err);
  context.out << "made the league \"" << name << "\" in " << shown << " from " << world.string()
              << "\nthe host's public key, for every member's league join:\n  "
              << league::PublicKeyText(keys.publicKey)
              << "\nnext: league add-board for each board, then league day each night\n";
  return 0;
}

int LeagueAddBoard(const Args& args, Context& context) {
  if (args.size() != 4)
    throw UsageError("add-board takes the board's number, name, FTN address and public key, "
                     "e.g. add-board 2 \"Harbour Light\" 1:234/5 KEY");
  RequireFolderOwner();
  league::Member member;
  member.board = BoardNumberOf(args[0]);
  member.name = game::Cp437(args[1]);
  if (!league::IsBoardName(member.name))
    throw UsageError("\"" + args[1] + "\" is no board name: 1 to " +
                     std::to_string(league::kMaxBoardName) +
                     " characters, no comma, no blank at either end");
  member.address = FtnAddressArg(args[2]);
  member.key = PublicKeyArg(args[3]);
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange&) {
    if (const league::Member* known = folder.FindMember(member.board))
      throw ToolError("board " + std::to_string(member.board) + " is already " +
                      base::Cp437ToUtf8(known->name) + " (" + known->address +
                      "); pick another number");
    for (const league::Member& other : folder.members)
      if (other.key == member.key)
        throw ToolError("that public key is board " + std::to_string(other.board) +
                        "'s already; each board makes its own with league join");
    folder.members.push_back(member);
    std::sort(folder.members.begin(), folder.members.end(),
              [](const auto& a, const auto& b) { return a.board < b.board; });
    folder.Book(member.board);
    return true;
  });
  LogEvent("league add-board: board " + std::to_string(member.board) + ", " + member.name +
               ", " + member.address,
           context.err);
  context.out << "board " << member.board << " (" << base::Cp437ToUtf8(member.name) << ", "
              << member.address << ") is a member; it gets its first market packet from the "
              << "next league day\n";
  return 0;
}

int LeagueDayCommand(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("league day takes no arguments");
  RequireFolderOwner();
  Session session(context.clock);
  const std::string today = context.clock.TodayDateText();
  const std::optional<league::LeagueDayResult> result = league::LeagueDay(session.game);
  if (!result) {
    context.out << "today's league day (" << today << ") has already run; nothing changed\n";
    return 0;
  }
  std::string events;
  for (const league::StockEvent& event : result->events)
    events += std::string(events.empty() ? "" : ", ") +
              (event.kind == league::EventKind::kSplit ? "split of " : "fold of ") +
              session.game.Stock(event.stock).stockCode;
  LogEvent("league day: ran league day " + std::to_string(result->day) + " of " + today + ", " +
               std::to_string(result->packets.size()) + " market packets" +
               (events.empty() ? "" : "; " + events),
           context.err);
  context.out << "ran league day " << result->day << " of " << today << ": "
              << base::Cp437ToUtf8(session.game.day.topStory) << "\n"
              << result->packets.size() << " market packets in " << league::kSentFolder
              << "/; league send gives them to the mailer (or writes them to a folder: league "
                 "send DIR)\n";
  return 0;
}

int HostSend(const Args& args, Context& context) {
  if (args.empty()) return HostSendByMail(context);
  if (args.size() != 1)
    throw UsageError("league send takes the folder to write the packets into, or none for the "
                     "mailer (host.ini)");
  RequireFolderOwner();
  const std::string out = FromStart(args[0], context);
  {
    std::error_code error;
    fs::create_directories(out, error);
    if (error) throw ToolError(out + ": cannot make the folder: " + error.message());
  }
  std::size_t written = 0;
  std::int64_t day = 0;
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& change) {
    day = folder.host.day;
    if (day == 0) throw ToolError("no league day has run yet; run league day first");
    const std::vector<FoundPacket> packets = FindPackets(league::kSentFolder);
    for (const FoundPacket& packet : packets) {
      if (!packet.unreadable.empty()) continue;
      if (league::ReadHeader(packet.text).leagueDay != day) continue;
      change.Replace(out + "/" + packet.name, packet.text);
      ++written;
    }
    folder.host.sentDay = day;
    return true;
  });
  LogEvent("league send: wrote the " + std::to_string(written) + " market packets of day " +
               std::to_string(day) + " to " + out,
           context.err);
  context.out << "wrote the " << written << " market packets of league day " << day << " to "
              << out << "\n";
  return 0;
}

int HostReceive(const Args& args, Context& context) {
  if (args.size() > 1)
    throw UsageError("league receive takes the folder the reports are in, or none for the "
                     "mailer's (host.ini)");
  RequireFolderOwner();
  int taken = 0, set_aside = 0, others = 0;
  std::vector<std::pair<int, std::string>> came;
  const std::string in = args.empty() ? "the mailer's inbound" : FromStart(args[0], context);
  for (const FoundPacket& packet : args.empty() ? HostArrived(context) : FindPackets(in)) {
    // Market packets in the folder are on their way to the boards.
    if (std::tolower(static_cast<unsigned char>(packet.name[0])) == 'm') {
      ++others;
      continue;
    }
    if (!packet.unreadable.empty()) {
      SetAside(Side::kHost, packet, packet.unreadable, context);
      ++set_aside;
      continue;
    }
    try {
      const int board = league::TakeReport(packet.text);
      const league::Header header = league::ReadHeader(packet.text);
      RemoveTaken(packet, context);
      came.push_back({board, packet.name});
      LogEvent("league receive: took report " + std::to_string(header.sequence) + " of board " +
                   std::to_string(board) + " (league day " + std::to_string(header.leagueDay) +
                   ")",
               context.err);
      ++taken;
    } catch (const league::PacketError& error) {
      SetAside(Side::kHost, packet, error.what(), context);
      ++set_aside;
    }
  }
  NoteMail(Side::kHost, {}, came, context);
  context.out << "took " << taken << " board reports; set aside " << set_aside << "\n";
  if (others > 0) context.out << "left " << others << " market packets in " << in << "\n";
  return 0;
}

int HostStatus(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("league status takes no arguments");
  league::LeagueFolder folder;
  {
    league::LeagueLock lock;
    folder = league::ReadLeagueFolder();
  }
  const std::map<int, league::BoardReport> reports = Reports(folder);
  const league::HostState& host = folder.host;
  std::ostream& out = context.out;
  out << "league \"" << host.league << "\" (the host), " << folder.members.size() << " boards\n";
  if (host.day == 0) {
    out << "no league day has run yet\n";
  } else {
    out << "league day " << host.day << " ran on " << host.lastDate << "; its packets "
        << (host.sentDay == host.day ? "were sent" : "are not sent yet (league send)") << "\n";
  }
  int late = 0;
  for (const league::Member& member : folder.members) {
    const league::BoardBook& book = folder.books.count(member.board) ? folder.books.at(member.board)
                                                                     : league::BoardBook{};
    const auto report = reports.find(member.board);
    std::ostringstream line;
    line << "  board " << std::setw(3) << member.board << "  " << base::Cp437ToUtf8(member.name) << " ("
         << member.address << "): ";
    if (report == reports.end()) {
      line << "no report yet";
    } else {
      line << "report " << report->second.header.sequence << " taken ("
           << report->second.players.size() << " players), ";
      if (report->second.appliedSequence == 0) {
        line << "no market packet applied";
      } else {
        line << "applied day " << report->second.appliedDay;
      }
    }
    const bool behind = host.day > 0 && (report == reports.end() ||
                                         report->second.appliedDay < host.day);
    if (behind) {
      line << "; late";
      ++late;
    }
    if (!book.sent.empty()) line << "; last sent day " << book.sent.back().day;
    out << line.str() << "\n";
  }
  out << late << " boards late\n";
  HostMailStatus(folder, context);
  ShowSetAside(Side::kHost, out);
  return 0;
}

int HostStandings(const Args& args, Context& context) {
  const BulletinForm form = StandingsFormOf(args);
  Session session(context.clock);
  league::LeagueFolder folder;
  {
    league::LeagueLock lock;
    folder = league::ReadLeagueFolder();
    session.game.day = data::ReadDayFile();
  }
  std::vector<StandingsRow> rows;
  for (const league::RankedInvestor& investor : league::LeagueRanking(Reports(folder)))
    rows.push_back({investor.playerName, BoardName(folder, investor.board), investor.netWorth});
  context.out << StandingsText(session.game, folder.host.league, rows, form);
  return 0;
}

}  // namespace sysop
