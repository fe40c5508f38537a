// The host's league commands: create, add-board, remove-board, day, and
// its send, receive, status and standings. They work in the league folder.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_system.h"
#include "data/number_text.h"
#include "base/text.h"
#include "game/cp437.h"
#include "league/host.h"
#include "league/host_mail.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/standings.h"
#include "sysop/bulletin.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_late.h"
#include "sysop/league_mail.h"
#include "sysop/remove_players.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

// Takes digits only and at most three of them, so std::stoi below can neither throw nor overflow.
// The range is tested on the value: "007" gives board 7, while "000" and "300" get past the first
// test and are refused by the second. Signs, blanks and an empty text fail the first.
int BoardNumberOf(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("\"" + text + "\" is no board number from 1 to 255");
  const int board = std::stoi(text);
  if (board < 1 || board > league::kMaxBoards)
    throw UsageError("\"" + text + "\" is no board number from 1 to 255");
  return board;
}

// The name is in the game's text, so callers convert it before it goes on a screen. A board that
// is no longer a member still gets words, "board 4" for instance: the last day's ranking may name
// a board removed since, and the standings must still print it.
std::string BoardName(const league::LeagueFolder& folder, int board) {
  const league::Member* member = folder.FindMember(board);
  return member ? member->name : "board " + std::to_string(board);
}

// "board 2 (Far Shore)", in the game's text.
std::string BoardWords(const league::LeagueFolder& folder, int board) {
  return "board " + std::to_string(board) + " (" + BoardName(folder, board) + ")";
}

// Stocks are numbered from 1 and the table is indexed from 0, hence the minus one. Nothing here
// checks the range, so the caller must pass a number from 1 to the table's size.
std::string StockWords(const data::StockTable& stocks, int stock) {
  return "stock " + std::to_string(stock) + " (" + stocks[stock - 1].stockCode + ")";
}

// The board's newest report set aside for its claims, when it is newer
// than the last one taken: the sysop sees on the board's line that the
// board's last good report still stands, and why.
std::optional<std::string> ClaimsRefused(const std::vector<SetAsideEntry>& set_aside,
                                         const league::Member& member,
                                         std::int64_t last_taken) {
  // Points into set_aside, which the caller keeps unchanged for the whole call. It moves together
  // with sequence: both change only when a newer report is found.
  const SetAsideEntry* newest = nullptr;
  std::int64_t sequence = 0;
  for (const SetAsideEntry& entry : set_aside) {
    const auto check = entry.why.find(league::kCheckFailed);
    // Two cheap tests before any file is opened: the reason on record must hold the failed-check
    // words, and the file name must be that of a report of this board. Packets set aside for other
    // reasons say nothing about the board's claims.
    if (check == std::string::npos ||
        !league::NamesBoard(entry.name, league::PacketKind::kBoardReport, member.board))
      continue;
    // Status must still print when a set-aside file has gone or its header cannot be read, so any
    // exception merely passes over that entry.
    try {
      const league::Header header = league::ReadHeader(data::ReadBoundedFile(
          BadFolder(Side::kHost) + "/" + entry.name, league::kMaxPacketBytes));
      // The header has the last word on the sender, not the file name. With report 7 the last one
      // taken and 6, 9 and 8 set aside, 6 is passed over as older than 7, 9 becomes the newest,
      // and 8 is then passed over as older than 9. An equal number is passed over too.
      if (header.from != member.board || header.sequence <= std::max(sequence, last_taken))
        continue;
      sequence = header.sequence;
      newest = &entry;
    } catch (const std::exception&) {
    }
  }
  if (!newest) return std::nullopt;
  // Cuts the recorded reason down to its core, since the line built below brings its own opening.
  // The words up to and including kCheckFailed go, then a leading ": ", then the closing words
  // about the last good report; either of the last two may be absent.
  std::string why = newest->why.substr(newest->why.find(league::kCheckFailed) +
                                       std::string(league::kCheckFailed).size());
  if (why.starts_with(": ")) why.erase(0, 2);
  const std::string stands = "; its last good report stands";
  if (why.ends_with(stands)) why.resize(why.size() - stands.size());
  return "report " + std::to_string(sequence) + " (" + newest->name +
         ") set aside, its claims fail the host's check: " + why;
}

// One line each, in twy.log and on the screen, for the players the day's
// ranking left out.
void LogRankedOut(const league::LeagueDayResult& result, double bound, Context& context) {
  // Leaves before the lock is taken, so a day that ranked everyone costs no second read of the
  // folder.
  if (result.rankedOut.empty()) return;
  league::LeagueFolder folder;
  {
    // The result carries board numbers only, so the folder is read again for the names. The inner
    // block lets the lock go before the lines are logged and shown.
    league::LeagueLock lock;
    folder = league::ReadLeagueFolder();
  }
  for (const league::RankedOut& out : result.rankedOut) {
    // Built once in the game's text: the log gets it as it stands, the screen gets it converted to
    // UTF-8.
    const std::string line = BoardWords(folder, out.board) + ": kept " + out.playerName +
                             " out of the league ranking: " + out.why +
                             " is beyond the host's bound of " + league::CountText(bound) +
                             " (max_wealth in host.ini)";
    LogEvent("league day: " + line, context.err);
    context.out << base::Cp437ToUtf8(line) << "\n";
  }
}

// "812 shares of HRB, 40 of LTL" for what is held back; "nothing" for none.
std::string HeldBackText(const std::array<double, data::kStockCount>& held_back,
                         const data::StockTable& stocks) {
  std::string text;
  // Both tests of text.empty() see the text as it was before this stock is added, so the first
  // stock held brings the words " shares of " and no comma, and later ones bring ", " and " of ".
  // LeagueRemoveBoard compares the result with the word "nothing", so the two must change
  // together.
  for (int s = 0; s < data::kStockCount; ++s) {
    if (held_back[s] <= 0) continue;
    text += (text.empty() ? "" : ", ") + data::BareNumberText(held_back[s]) +
            (text.empty() ? " shares of " : " of ") + base::Cp437ToUtf8(stocks[s].stockCode);
  }
  return text.empty() ? "nothing" : text;
}

// A market packet of the last league day from sent/, where they stay until
// the next one; none before the first day or when none is there.
std::optional<league::MarketPacket> LastDaysPacket(const league::LeagueFolder& folder) {
  // Day 0 means no league day has run. The host's public key is needed to read a market packet, so
  // without its file there is nothing to look through.
  if (folder.host.day == 0 || !data::Exists(league::kHostPublicFile)) return std::nullopt;
  const league::PublicKey key =
      league::PublicKeyFromText(data::ReadBoundedFile(league::kHostPublicFile, 1024));
  for (const FoundPacket& packet : FindPackets(league::kSentFolder)) {
    if (!packet.unreadable.empty()) continue;
    try {
      league::MarketPacket read = league::ReadMarketPacket(packet.text, key);
      // The first packet of the day found is returned, whichever board it was made for.
      // HostStandings takes only the day, the market date, the ranking and the standings from it,
      // not what is meant for one board. Packets of another day, and those that throw PacketError,
      // are passed over.
      if (read.header.leagueDay == folder.host.day) return read;
    } catch (const league::PacketError&) {
    }
  }
  return std::nullopt;
}

// host.ini as the nightly job and status read it beside their own work:
// none when it is missing or cannot be used (status's mail lines say why).
std::optional<league::HostMail> QuietHostMail() {
  // The callback drops the messages LoadHostMail would give. LeagueRemoveBoard loads the same file
  // with a callback that prints them, because there an unusable file stops the command.
  bool usable = true;
  auto mail = league::LoadHostMail([](const std::string&) {}, &usable);
  return usable ? mail : std::nullopt;
}

// Whether the board's last report was made on a date before the last
// league day's: it has not reported since. A report that does not say
// when it was made (an older version's) is not judged.
bool MadeBeforeTheLastDay(const league::BoardReport& report, const league::HostState& host) {
  if (host.day == 0 || report.madeDate.empty()) return false;
  // Only dates are compared, not times. A report made the day before the last league day gives 1
  // and counts as missing; one made on the same date gives 0 and does not. Dates DaysBetween gives
  // no answer for are not judged.
  const std::optional<long> days = DaysBetween(report.madeDate, host.lastDate);
  return days && *days > 0;
}

// The boards late now, and the nightly job's alarm when there are any.
int AlarmLateBoards(const std::string& command, Context& context) {
  league::LeagueFolder folder;
  {
    // The lock covers the read alone and is let go before the late boards are worked out and told.
    // The value of SayLateBoards is returned as it is, so it becomes the result of the league day
    // command.
    league::LeagueLock lock(std::chrono::seconds(30), *context.files);
    folder = league::ReadLeagueFolder(*context.files);
  }
  return SayLateBoards(folder,
                       LateBoards(folder, league::StoredReports(folder), QuietHostMail(),
                                  *context.files, std::time(nullptr)),
                       command, context);
}

// What became of one packet a receive found, told once its change is made.
struct Arrival {
  enum class Kind { kOther, kSetAside, kTakenAlready, kTaken };
  // What a market packet keeps: TakeArrivals moves on without touching it, and HostReceive then
  // only counts it as left behind.
  Kind kind = Kind::kOther;
  // Points into the vector given to TakeArrivals, which the caller must keep alive and unchanged
  // while it uses the arrivals.
  const FoundPacket* packet = nullptr;
  std::string why;                   // set aside
  league::Header header;             // taken, or taken already
  std::vector<std::string> clamped;  // taken: a line for each rise cut to the bound
};

// Takes every packet found into the league folder as one change, and says
// in the result what became of each. A run stopped before the packets
// left the inbound finds them again: each report it took is taken already
// (ReportIntake), and each packet it set aside is set aside again for the
// reason it gave then, which a report of the same board taken after it
// would otherwise change.
std::vector<Arrival> TakeArrivals(const std::vector<FoundPacket>& packets,
                                  const league::ClaimBounds& bounds, Context& context) {
  data::FileSystem& files = *context.files;
  std::vector<Arrival> arrivals;
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& change) {
    // The list belongs to the function outside, so it is emptied at the start of the callback:
    // were the callback run again, no packet would be told twice.
    arrivals.clear();
    const data::StockTable stocks = data::ReadStockFile(data::kStockFile, files);
    // The intake works on the same folder and the same FileChange as the rest of this callback, so
    // reports taken, packets set aside and mail notes are written together or not at all.
    league::ReportIntake intake(folder, change, bounds, files);
    // Board number and packet name of each report that is in the folder, whether taken now or by
    // an earlier run. Packets set aside are not entered.
    std::vector<std::pair<int, std::string>> came;
    bool bad_made = false;
    // Records the packet as set aside, both in its Arrival and in the change. The folder for such
    // packets is made only when the first one needs it. A reason found from an earlier run wins
    // over the new one; a packet that could not be read is not looked up and keeps the reason it
    // came with.
    const auto set_aside = [&](Arrival& arrival, const std::string& why) {
      if (!bad_made) MakeFolder(BadFolder(Side::kHost), files);
      bad_made = true;
      const FoundPacket& packet = *arrival.packet;
      const auto before = packet.unreadable.empty()
                              ? SetAsideBefore(Side::kHost, packet, files)
                              : std::nullopt;
      arrival.kind = Arrival::Kind::kSetAside;
      arrival.why = before ? *before : why;
      AddSetAside(Side::kHost, packet, arrival.why, change);
    };
    for (const FoundPacket& packet : packets) {
      // The reference holds only until the next emplace_back, which may move the elements, so it
      // is used within this pass of the loop and not kept.
      Arrival& arrival = arrivals.emplace_back();
      arrival.packet = &packet;
      // Market packets in the folder are on their way to the boards.
      if (std::tolower(static_cast<unsigned char>(packet.name[0])) == 'm') continue;
      if (!packet.unreadable.empty()) {
        set_aside(arrival, packet.unreadable);
        continue;
      }
      // A PacketError from the header, the look for an earlier taking or the taking itself sets
      // aside this one packet, and the loop goes on to the next. Other exceptions leave the
      // callback and end the whole receive.
      try {
        // The header, read once for every look that follows.
        const league::PacketHead head = league::ReadPacketHead(packet.text);
        // Stored before the intake decides, because HostReceive names the report's number and
        // board both for a report taken now and for one taken already.
        arrival.header = head.header;
        if (intake.TakenAlready(packet.text, head)) {
          // Taken by a receive stopped before it took the report out.
          arrival.kind = Arrival::Kind::kTakenAlready;
          came.push_back({arrival.header.from, packet.name});
          continue;
        }
        // Filled by Take with the rises it cut. The report itself is still taken; only what counts
        // for the league day is lower. If a report claims 500 and 200 is counted, the line names
        // both numbers, so the sysop sees the difference.
        std::vector<league::RiseClamp> clamps;
        const int board = intake.Take(packet.text, head, &clamps);
        arrival.kind = Arrival::Kind::kTaken;
        for (const league::RiseClamp& clamp : clamps)
          arrival.clamped.push_back(
              BoardWords(folder, board) + ": report " + std::to_string(arrival.header.sequence) +
              " raises " + StockWords(stocks, clamp.stock) + " by " +
              league::CountText(clamp.reported) + " for failed purchases; " +
              league::CountText(clamp.counted) +
              " counted for the league day, the host's bound (max_rise in host.ini)");
        // Noted with the report taken: a receive stopped before the report
        // left the inbound notes it when it finds the report taken.
        came.push_back({board, packet.name});
      } catch (const league::PacketError& error) {
        set_aside(arrival, error.what());
      }
    }
    intake.Finish();
    AddMailNotes(Side::kHost, {}, came, change, files);
    // False when there were no packets or only market packets. A packet set aside or taken already
    // is enough for true, since each has added something to the change: the packet itself in the
    // first case, a mail note in the second.
    return std::any_of(arrivals.begin(), arrivals.end(),
                       [](const Arrival& a) { return a.kind != Arrival::Kind::kOther; });
  }, std::chrono::seconds(30), files);
  return arrivals;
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
      // One word is taken as the name and a second one falls through to the error below, so a name
      // with a blank must be quoted: create Harbour League stops at "League". An --into with
      // nothing after it ends there as well.
      name = args[i];
    } else {
      throw UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  if (!league::IsLeagueName(name))
    throw UsageError("league create needs the league's name: 1 to " +
                     std::to_string(league::kMaxLeagueName) +
                     " printable ASCII characters, e.g. league create \"Harbour League\"");
  // Made absolute so that the log line and the screen name the world in full, wherever the command
  // was started. The world is read completely before the new folder is prepared, so a world that
  // cannot be read stops the command before anything is made.
  const fs::path world =
      fs::weakly_canonical(fs::absolute(from.empty() ? DefaultWorld(context) : from));
  data::StockTable stocks = data::ReadStockFile((world / data::kStockFile).string());
  const data::DayFile day = data::ReadDayFile((world / data::kDayFile).string());
  // The parsed news is not kept. The call can only stop the command by throwing on a file it
  // cannot read; the new league gets the bytes from the next line as they stand, up to 1 MiB.
  data::ReadNewsFile((world / data::kNewsFile).string());
  const std::string news = data::ReadBoundedFile((world / data::kNewsFile).string(), 1024 * 1024);
  for (data::Stock& stock : stocks) stock.sharesHeld = "0";  // the boards hold them

  const std::string shown = PrepareFolder(folder);
  // From here on file names are relative to the league folder, so this object must live until the
  // command returns.
  InFolder in_folder(folder);
  // Any one of the three is enough to refuse, and the test comes before keys are made or files
  // written. A folder that holds just the secret key is refused too, so a key already there is not
  // replaced.
  for (const char* file : {league::kHostFile, league::kHostKeyFile, data::kStockFile})
    if (data::Exists(file))
      throw ToolError(shown + " already holds a league or a game (" + file +
                      "); create never overwrites one - pick another folder");
  for (const char* sub : {league::kReportsFolder, league::kSentFolder, league::kBadFolder})
    fs::create_directories(sub);
  const league::KeyPair keys = league::MakeKeyPair();
  league::LeagueLock lock;
  // The secret key is written by its own function, outside the change below, and before it. The
  // host file arrives only with the commit, so a league made here does not have its host file
  // without the key that belongs to it.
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
  // The zeros leave both the last league day and the last day sent at 0, which is what the other
  // commands test for "no league day has run yet". All the files above appear with this one in a
  // single commit.
  change.Replace(league::kHostFile, league::HostStateText({name, 0, 0, "", 0}));
  change.Commit();
  LogEvent("league create: made the league \"" + name + "\" from " + world.string(),
           context.err);
  context.out << "made the league \"" << name << "\" in " << Echoed(shown) << " from "
              << Echoed(world.string())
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
  // Converted to the game's text before the check, so the length limit applies to the name in the
  // form it is stored in.
  member.name = game::Cp437(args[1]);
  if (!league::IsBoardName(member.name))
    throw UsageError("\"" + args[1] + "\" is no board name: 1 to " +
                     std::to_string(league::kMaxBoardName) +
                     " characters, no comma, no blank at either end");
  member.address = FtnAddressArg(args[2]);
  member.key = PublicKeyArg(args[3]);
  // Adding a board that is already there in the same form returns kAlready: nothing is logged, but
  // the screen still confirms the membership and the command succeeds, so it may be repeated.
  // kHeldBack marks a board that was removed before and has shares still held back.
  const league::AddedBoard added = league::AddBoard(member, *context.files);
  const bool held_back = added == league::AddedBoard::kHeldBack;
  if (added != league::AddedBoard::kAlready)
    LogEvent("league add-board: board " + std::to_string(member.board) + ", " + member.name +
                 ", " + member.address +
                 (held_back ? "; it was removed before, and what the league held back for it "
                              "stays so until it applies a market packet again"
                            : ""),
             context.err);
  context.out << "board " << member.board << " (" << EchoedCp437(member.name) << ", "
              << member.address << ") is a member; it gets its first market packet from the "
              << "next league day\n";
  if (held_back)
    context.out << "it was removed before: the shares held back for it stay so until it "
                   "applies a market packet again\n";
  return 0;
}

int LeagueRemoveBoard(const Args& args, Context& context) {
  if (args.size() != 1)
    throw UsageError("remove-board takes the number of the board to put out of the league, "
                     "e.g. remove-board 3");
  RequireFolderOwner();
  const int board = BoardNumberOf(args[0]);
  // Tells a host.ini that cannot be used from having no mail set up. The first refuses the
  // command, since the host's own board could not be recognised; in the second mail is simply
  // empty, and the steps on the spool below are skipped.
  bool usable = true;
  const std::optional<league::HostMail> mail = league::LoadHostMail(
      [&](const std::string& line) { context.err << "tradewyn-sysop league: " << line << "\n"; },
      &usable);
  if (!usable)
    throw ToolError(std::string(league::kHostMailFile) + " cannot be used (see above), so it "
                    "cannot say whether board " + args[0] + " is the host's own; mend it and "
                    "run remove-board again");
  // Its market comes straight from the host, not by mail: host.ini would
  // go on delivering it and taking its reports, each then set aside.
  if (mail && mail->board == board)
    throw ToolError("board " + args[0] + " is the host's own board (board = " + args[0] +
                    " in " + league::kHostMailFile + "); to run the league without it, take "
                    "its board lines out of " + league::kHostMailFile +
                    " first, then run remove-board again");
  // Every refusal comes before this line. The league folder forgets the member here, so the name
  // and address needed for the spool, the log and the screen come from the record handed back.
  const league::RemovedBoard removed = league::RemoveBoard(board);
  data::StockTable stocks;
  {
    league::LeagueLock lock;
    stocks = data::ReadStockFile();
  }
  Withdrawn spooled;
  if (mail) {
    // The board is already out of the league at this point, so trouble with the spool is told on
    // standard error and the command goes on to log and report the removal.
    try {
      spooled = WithdrawSpooled(*mail, removed.member, *context.files);
    } catch (const std::exception& error) {
      context.err << "tradewyn-sysop league: " << error.what()
                  << "; the board's packets in the spool are left there\n";
    }
  }
  const std::string held_back = HeldBackText(removed.heldBack, stocks);
  // The stocks counted, not listed: a log line holds 300 bytes.
  const auto held_stocks = std::count_if(removed.heldBack.begin(), removed.heldBack.end(),
                                         [](double shares) { return shares > 0; });
  LogEvent("league remove-board: removed board " + args[0] + ", " + removed.member.name + ", " +
               removed.member.address +
               (mail ? "; " + Counted(spooled.removed, "packet") +
                           " taken out of the spool (" +
                           std::to_string(spooled.fromMailer) + " from the mailer's flow file)"
                     : std::string()) +
               "; the league holds back shares of " + Counted(held_stocks, "stock") + " for it",
           context.err);
  std::ostream& out = context.out;
  out << "board " << board << " (" << EchoedCp437(removed.member.name) << ", "
      << removed.member.address
      << ") is out of the league: no more market packets, its players out of the ranking, "
         "its reports set aside; its key is forgotten (a later add-board needs it again)\n";
  if (held_back == "nothing") {
    out << "the league holds back no shares for it\n";
  } else {
    out << "it may go on trading on the last market it applied: the league holds back "
        << held_back << " until a fold re-issues the stock, or until the board is added "
        << "again and applies a market packet\n";
  }
  if (spooled.removed)
    out << spooled.removed << " of its packets taken out of the spool (" << spooled.fromMailer
        << " of them withdrawn from the mailer's flow file)\n";
  // Only WithdrawSpooled sets this count, and it runs only when mail holds a value, so mail->spool
  // may be read here.
  if (spooled.busy)
    context.err << "tradewyn-sysop league: board " << board << " (" << removed.member.address
                << "): another program keeps its outbound busy (.bsy); its "
                << Counted(spooled.busy, "packet") << (spooled.busy == 1 ? " stays" : " stay")
                << " in " << mail->spool
                << "/ and the mailer may still send them; "
                << "remove them by hand once it is done\n";
  return 0;
}

int LeagueDayCommand(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("league day takes no arguments");
  RequireFolderOwner();
  // Read before the day runs, so that bounds which cannot be had stop the command with nothing
  // changed. The same bounds serve the day itself and the lines on players left out of the
  // ranking.
  const league::ClaimBounds bounds = HostBounds(context);
  const std::uint32_t seed = TimedSeed(context, "the league day");
  Session session(context.clock, *context.files);
  const std::string today = context.clock.TodayDateText();
  const std::optional<league::LeagueDayResult> result =
      league::LeagueDay(session.game, seed, bounds);
  // No result means the day of this date was done before. The late boards are still looked for, so
  // a nightly job that runs twice gets the same alarm from its second run.
  if (!result) {
    context.out << "today's league day (" << today << ") has already run; nothing changed\n";
    return AlarmLateBoards("day", context);
  }
  // Joined with commas for the log, as in "split of HRB, fold of LTL"; it stays empty on a day
  // without either, and the log line then ends after the packet count.
  std::string events;
  for (const league::StockEvent& event : result->events)
    events += std::string(events.empty() ? "" : ", ") +
              (event.kind == league::EventKind::kSplit ? "split of " : "fold of ") +
              session.game.Stock(event.stock).stockCode;
  LogEvent("league day: ran league day " + std::to_string(result->day) + " of " + today + ", " +
               Counted(static_cast<std::int64_t>(result->packets.size()), "market packet") +
               (events.empty() ? "" : "; " + events),
           context.err);
  context.out << "ran league day " << result->day << " of " << today << ": "
              << EchoedCp437(session.game.day.topStory) << "\n"
              << Counted(static_cast<std::int64_t>(result->packets.size()), "market packet")
              << " in " << league::kSentFolder
              << "/; league send gives them to the mailer (or writes them to a folder: league "
                 "send DIR)\n";
  // The bound is worked out from the session's day after LeagueDay has worked on that session, so
  // this must stay below the call.
  LogRankedOut(*result, league::WealthBound(bounds, session.game.day), context);
  // The packets are written: the sysop hears of the boards behind.
  return AlarmLateBoards("day", context);
}

int HostSend(const Args& args, Context& context) {
  if (args.empty()) return HostSendByMail(context);
  if (args.size() != 1)
    throw UsageError("league send takes the folder to write the packets into, or none for the "
                     "mailer (host.ini)");
  RequireFolderOwner();
  data::FileSystem& files = *context.files;
  const std::string out = FromStart(args[0], context);
  MakeFolder(out, files);
  std::size_t written = 0;
  std::int64_t day = 0;
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange&) {
    day = folder.host.day;
    // Thrown inside the callback, before any leftover is removed or packet written. The command
    // then fails and the day is not marked sent.
    if (day == 0) throw ToolError("no league day has run yet; run league day first");
    // The packets whole in the folder first, then the day marked sent: a
    // run stopped between writes the same bytes again.
    RemoveLeftovers(out, files);
    // The target folder gets a change of its own, committed within the callback. The league
    // folder's change, which the callback is given but does not use, is left to
    // ChangeLeagueFolder. If the commit throws, sentDay keeps its old value and status goes on
    // saying the packets are not sent yet.
    data::FileChange deliver(files);
    league::RecoveredByFolder(deliver, files);
    for (const auto& [packet, header] : SentPackets(folder, day, files)) {
      deliver.Replace(out + "/" + packet.name, packet.text);
      ++written;
    }
    deliver.Commit();
    folder.host.sentDay = day;
    return true;
  }, std::chrono::seconds(30), files);
  LogEvent("league send: wrote " + Counted(static_cast<std::int64_t>(written), "market packet") +
               " of day " + std::to_string(day) + " to " + out,
           context.err);
  context.out << "wrote " << Counted(static_cast<std::int64_t>(written), "market packet")
              << " of league day " << day << " to " << Echoed(out) << "\n";
  return 0;
}

int HostReceive(const Args& args, Context& context) {
  if (args.size() > 1)
    throw UsageError("league receive takes the folder the reports are in, or none for the "
                     "mailer's (host.ini)");
  RequireFolderOwner();
  const league::ClaimBounds bounds = HostBounds(context);
  const std::string in = args.empty() ? "the mailer's inbound" : FromStart(args[0], context);
  // Must outlive the loop below, whose arrivals point into this vector.
  const std::vector<FoundPacket> packets =
      args.empty() ? HostArrived(context) : FindPackets(in, *context.files);
  int taken = 0, set_aside = 0, others = 0;
  // Each packet leaves its folder, and is logged, once the change is made.
  for (const Arrival& arrival : TakeArrivals(packets, bounds, context)) {
    const FoundPacket& packet = *arrival.packet;
    const league::Header& header = arrival.header;
    switch (arrival.kind) {
      case Arrival::Kind::kOther:
        ++others;
        break;
      case Arrival::Kind::kSetAside:
        SetAsideDone(Side::kHost, packet, arrival.why, context);
        ++set_aside;
        break;
      // Leaves the inbound like a report taken now but is not added to the count, so a receive
      // that only tidies up after a stopped one says it took 0 reports.
      case Arrival::Kind::kTakenAlready:
        RemoveApplied(packet,
                      "report " + std::to_string(header.sequence) + " of board " +
                          std::to_string(header.from) + ", taken already",
                      context);
        break;
      case Arrival::Kind::kTaken:
        RemoveTaken(packet, context);
        LogEvent("league receive: took report " + std::to_string(header.sequence) +
                     " of board " + std::to_string(header.from) + " (league day " +
                     std::to_string(header.leagueDay) + ")",
                 context.err);
        for (const std::string& line : arrival.clamped) {
          LogEvent("league receive: " + line, context.err);
          context.out << base::Cp437ToUtf8(line) << "\n";
        }
        ++taken;
        break;
    }
  }
  context.out << "took " << Counted(taken, "board report") << "; set aside " << set_aside << "\n";
  if (others > 0)
    context.out << "left " << Counted(others, "market packet") << " in " << Echoed(in) << "\n";
  return 0;
}

int HostStatus(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("league status takes no arguments");
  league::LeagueFolder folder;
  data::StockTable stocks;
  {
    league::LeagueLock lock(std::chrono::seconds(30), *context.files);
    folder = league::ReadLeagueFolder(*context.files);
    stocks = data::ReadStockFile(data::kStockFile, *context.files);
  }
  const std::map<int, league::BoardReport> reports = league::StoredReports(folder);
  const std::optional<league::HostMail> mail = QuietHostMail();
  const std::map<int, BoardLate> late =
      LateBoards(folder, reports, mail, *context.files, std::time(nullptr));
  const league::HostState& host = folder.host;
  std::ostream& out = context.out;
  out << "league \"" << host.league << "\" (the host), "
      << Counted(static_cast<std::int64_t>(folder.members.size()), "board") << "\n";
  if (host.day == 0) {
    out << "no league day has run yet\n";
  } else {
    out << "league day " << host.day << " ran on " << host.lastDate << "; its packets "
        << (host.sentDay == host.day ? "were sent" : "are not sent yet (league send)") << "\n";
  }
  // Counts boards with no report at all once a league day has run, and boards whose last report
  // was made before that day's date. It is kept apart from the late boards, which LateBoards
  // judges on its own terms.
  int missing = 0;
  const std::vector<SetAsideEntry> set_aside = SetAsideEntries(Side::kHost, *context.files);
  for (const league::Member& member : folder.members) {
    // A member without a book gets an empty one. The conditional yields a temporary in either
    // case, a copy or the empty book, and the reference keeps it alive for this pass of the loop.
    const league::BoardBook& book = folder.books.count(member.board) ? folder.books.at(member.board)
                                                                     : league::BoardBook{};
    const auto report = reports.find(member.board);
    std::ostringstream line;
    line << "  board " << std::setw(3) << member.board << "  " << EchoedCp437(member.name) << " ("
         << member.address << "): ";
    if (report == reports.end()) {
      line << "no report yet";
      if (host.day > 0) ++missing;
    } else {
      const league::BoardReport& taken = report->second;
      line << "report " << taken.header.sequence << " taken ("
           << Counted(static_cast<std::int64_t>(taken.players.size()), "player") << "), made ";
      if (taken.madeDate.empty()) {
        line << "at a time it does not say";  // an older version's report
      } else {
        line << taken.madeDate << " " << taken.madeTime;
      }
      line << ", ";
      // Sequence 0 stands for no packet applied, so the day is shown only when there is one.
      if (taken.appliedSequence == 0) {
        line << "no market packet applied";
      } else {
        line << "applied day " << taken.appliedDay;
      }
      if (MadeBeforeTheLastDay(taken, host)) {
        line << "; missing: no report since league day " << host.day << " (" << host.lastDate
             << ")";
        ++missing;
      }
    }
    const auto behind = late.find(member.board);
    if (behind != late.end())
      line << "; " << LateText(behind->second, mail && mail->board == member.board);
    // An entry under kHeldBackDay records shares held back, not a packet that went out, so it is
    // not shown as a day sent.
    if (!book.sent.empty() && book.sent.back().day != league::kHeldBackDay)
      line << "; last sent day " << book.sent.back().day;
    const std::array<double, data::kStockCount> held_back = league::HeldBack(book);
    if (held_back != std::array<double, data::kStockCount>{})
      line << "; added again, holds back " << HeldBackText(held_back, stocks)
           << " until it applies a market packet";
    out << line.str() << "\n";
    if (const auto refused = ClaimsRefused(set_aside, member, book.reportSequence))
      out << "    " << base::Cp437ToUtf8(*refused) << "\n";
  }
  out << Counted(static_cast<std::int64_t>(late.size()), "board") << " late\n";
  if (host.day > 0)
    out << Counted(missing, "board") << " without a report since league day " << host.day
        << " (" << host.lastDate << ")\n";
  const std::vector<int> removed = folder.RemovedBoards();
  if (!removed.empty()) {
    out << "removed boards: " << removed.size() << "\n";
    // Each board listed must still have its book, which is where the shares held back are
    // recorded; at() would throw for one without.
    for (const int board : removed)
      out << "  board " << std::setw(3) << board << "  holds back "
          << HeldBackText(league::HeldBack(folder.books.at(board)), stocks)
          << " until a fold re-issues the stock\n";
  }
  HostMailStatus(folder, context);
  ShowSetAside(Side::kHost, out, *context.files);
  return 0;
}

int HostStandings(const Args& args, Context& context) {
  const BulletinForm form = StandingsFormOf(args);
  const league::ClaimBounds bounds = HostBounds(context);
  Session session(context.clock);
  league::LeagueFolder folder;
  std::optional<league::MarketPacket> last;
  {
    // Folder, day and packet are read under one lock, so that a league day run at the same moment
    // cannot leave them at different days.
    league::LeagueLock lock;
    folder = league::ReadLeagueFolder();
    session.game.day = data::ReadDayFile();
    last = LastDaysPacket(folder);
  }
  std::vector<StandingsRow> rows;
  std::vector<StandingsNote> notes;
  std::string as_of;
  // Shows the ranking the boards were given, not a fresh one: reports taken since the last league
  // day do not move it. The board names, however, come from the member list as it is now.
  if (last) {
    // What the last league day told every board.
    as_of = league::StandingsAsOf(last->header.leagueDay, last->day.lastMarketDate);
    for (const league::RankedInvestor& investor : last->ranking)
      rows.push_back({investor.playerName, BoardName(folder, investor.board), investor.netWorth});
    for (const league::BoardStanding& standing : last->standings)
      notes.push_back({BoardName(folder, standing.board), league::StandingReason(standing)});
  } else {
    // With no packet of the last day to read, the ranking is worked out from the stored reports
    // under the host's wealth bound. as_of and notes stay empty in this case.
    for (const league::RankedInvestor& investor : league::LeagueRanking(
             league::StoredReports(folder), league::WealthBound(bounds, session.game.day)))
      rows.push_back({investor.playerName, BoardName(folder, investor.board), investor.netWorth});
  }
  context.out << StandingsText(session.game, folder.host.league, as_of, rows, notes, form);
  return 0;
}

}  // namespace sysop
