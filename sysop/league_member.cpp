// The member's league commands: join, leave, and its send, receive,
// status and standings. They work in the board's game folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <cctype>
#include <ostream>
#include <sstream>

#include "base/ini_text.h"
#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_error.h"
#include "data/file_system.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/member.h"
#include "league/standings.h"
#include "sysop/bulletin.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/league_late.h"
#include "sysop/league_mail.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// A bare name, so it is looked up in the working folder; the commands here count on that being the
// game folder by the time they run.
constexpr const char* kIniFile = "twy.ini";
constexpr std::size_t kMaxIniBytes = 64 * 1024;

std::string IniText(data::FileSystem& fs) {
  if (!data::Exists(kIniFile, fs)) return {};
  return data::ReadBoundedFile(kIniFile, kMaxIniBytes, fs);
}

std::string_view Trimmed(std::string_view line) { return base::Trim(line, " \t\r\n"); }

bool IsSectionLine(std::string_view trimmed) {
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// twy.ini without its [league] section, every other line as it was.
std::string WithoutLeagueSection(const std::string& ini) {
  std::string out;
  bool in_league = false;
  std::size_t at = 0;
  while (at < ini.size()) {
    std::size_t end = ini.find('\n', at);
    end = end == std::string::npos ? ini.size() : end + 1;
    const std::string line = ini.substr(at, end - at);
    const std::string_view trimmed = Trimmed(line);
    if (IsSectionLine(trimmed)) in_league = base::AsciiLower(trimmed) == "[league]";
    if (!in_league) out += line;
    at = end;
  }
  return out;
}

// The line end is passed in so that the section matches the rest of twy.ini. Each line, the last
// included, ends with it.
std::string LeagueSection(const league::LeagueSettings& settings, const std::string& eol) {
  std::string text = "[league]" + eol + "name = " + settings.name + eol +
                     "board = " + std::to_string(settings.board) + eol +
                     "host = " + settings.hostAddress + eol +
                     "host_key = " + league::PublicKeyText(settings.hostKey) + eol;
  // The three folders are optional: an empty one writes no line at all. IniValue refuses an empty
  // folder on the command line, so empty here means the option was not given.
  if (!settings.inbound.empty()) text += "inbound = " + settings.inbound + eol;
  if (!settings.outbound.empty()) text += "outbound = " + settings.outbound + eol;
  if (!settings.spool.empty()) text += "spool = " + settings.spool + eol;
  return text;
}

// A value for twy.ini: one line, no blanks at the ends (they would be dropped).
std::string IniValue(const std::string& option, const std::string& value) {
  // A line end inside the value would begin a new line of twy.ini, which could then read as
  // another setting or as a section header.
  if (value.empty() || value.find_first_of("\r\n") != std::string::npos || Trimmed(value) != value)
    throw UsageError(option + " needs a folder without line ends or blanks at its ends");
  return value;
}

// league.dat as it is, inside a change: none when missing or damaged (a
// join or leave starts it afresh).
std::optional<league::LeagueState> StateOrNone(data::FileSystem& fs) {
  try {
    return league::ReadLeagueState(league::kLeagueFile, fs);
  } catch (const data::FileError&) {
    return std::nullopt;
  }
}

std::optional<league::LeagueState> StateIfAny(data::FileSystem& fs) {
  if (!data::Exists(league::kLeagueFile, fs)) return std::nullopt;
  return league::ReadLeagueState(league::kLeagueFile, fs);
}

// Whether two folders, as the sysop named them, are one.
bool SameFolder(const std::string& a, const std::string& b) {
  const auto plain = [](const std::string& folder) {
    return std::filesystem::absolute(folder.empty() ? "." : folder).lexically_normal().string();
  };
  std::string x = plain(a), y = plain(b);
  while (x.size() > 1 && x.back() == '/') x.pop_back();
  while (y.size() > 1 && y.back() == '/') y.pop_back();
  return x == y;
}

// Moves the reports waiting in the outbox (made by a send to a folder no
// other run knows, and not yet there) into `out`: each written whole,
// then taken out of the outbox. The same bytes again when a run stopped
// between the two.
void DeliverOutbox(const std::string& out, Context& context) {
  data::FileSystem& fs = *context.files;
  UnderLock(Side::kMember, fs, [&] {
    RemoveLeftovers(out, fs);
    struct stat outbox {};
    if (fs.Lstat(league::kMemberOutbox, &outbox) != 0) return;
    for (const FoundPacket& report : FindPackets(league::kMemberOutbox, fs)) {
      if (!report.unreadable.empty()) continue;  // the change wrote it whole: none of ours
      data::FileChange change(fs);
      RecoveredBy(Side::kMember, change, fs);
      change.Replace(out + "/" + report.name, report.text);
      change.Commit();
      if (fs.Unlink(report.path) != 0 && errno != ENOENT)
        throw ToolError(report.path + ": cannot remove it once sent (" + std::strerror(errno) +
                        ")");
    }
  });
}

// The folder given, or the one twy.ini names (from the game folder).
std::string FolderArg(const Args& args, const std::string& fallback, const char* what,
                      const Context& context) {
  if (args.size() > 1) throw UsageError(std::string("league ") + what + " takes one folder");
  // A folder typed on the command line counts from where the tool was started, so FromStart
  // rebases it. The fallback from twy.ini is returned untouched, because it already counts from
  // the game folder.
  if (!args.empty()) return FromStart(args[0], context);
  if (fallback.empty())
    throw UsageError(std::string("league ") + what +
                     " needs a folder: give one, or set it in twy.ini's [league] section");
  return fallback;
}

// league.dat and the day file's market date, read as a call reads them:
// under the lock, after any change is finished.
struct Standing {
  std::optional<league::LeagueState> state;
  std::string marketDate;
};
Standing ReadStanding(data::FileSystem& fs) {
  Standing standing;
  FolderLock lock(LockUse::kRead, fs);
  lock.FinishPendingChange();
  standing.state = StateIfAny(fs);
  standing.marketDate = data::ReadDayFile(data::kDayFile, fs).lastMarketDate;
  return standing;
}

// Where the board's reports wait for the host: the folder the last went
// to by a send DIR, else the spool.
std::string ReportsFolder(const league::LeagueSettings& settings, const MailBook& book) {
  const auto went = book.went.find(0);
  return went != book.went.end() && !went->second.where.empty() ? went->second.where
                                                                 : settings.spool;
}

MemberLate Lateness(const league::LeagueSettings& settings, const Standing& standing,
                    const MailBook& book, Context& context) {
  return MemberLateness(standing.state && standing.state->appliedSequence > 0,
                        standing.marketDate, context.clock.TodayDateText(), settings.board,
                        ReportsFolder(settings, book), *context.files, std::time(nullptr));
}

// "no market packet for 2 days; last came 2027-01-05 00:35 (m0200004.twy),
// the market of league day 1 (01-05-2027)".
std::string BehindText(const MemberLate& late, const Standing& standing, const MailBook& book) {
  const auto came = book.came.find(0);
  return MarketDaysText(late.marketDays) + "; last came " +
         (came != book.came.end() ? came->second.when + " (" + came->second.name + "), " : "") +
         "the market of league day " + std::to_string(standing.state->appliedDay) + " (" +
         standing.marketDate + ")";
}

}  // namespace

league::LeagueSettings MemberSettings(Context& context) {
  std::vector<std::string> problems;
  const auto settings = league::LoadLeagueSettings(
      kIniFile, [&](const std::string& line) { problems.push_back(line); }, *context.files);
  for (const std::string& line : problems)
    context.err << "tradewyn-sysop league: " << Echoed(line) << "\n";
  if (!settings) {
    if (!problems.empty())
      throw ToolError("twy.ini's [league] section cannot be used (see above); mend it, or "
                      "league leave and join again");
    throw ToolError("this folder is in no league: no host.dat of a league folder, no [league] "
                    "section in twy.ini; a host starts with league create, a member with "
                    "league join");
  }
  return *settings;
}

int LeagueJoin(const Args& args, Context& context) {
  std::vector<std::string> words;
  league::LeagueSettings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--inbound" || arg == "--outbound" || arg == "--spool") {
      if (i + 1 == args.size()) throw UsageError(arg + " needs a folder after it");
      const std::string value = IniValue(arg, args[++i]);
      (arg == "--inbound" ? settings.inbound
                          : arg == "--outbound" ? settings.outbound : settings.spool) = value;
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option \"" + arg + "\"");
    } else {
      words.push_back(arg);
    }
  }
  if (words.size() != 4)
    throw UsageError("join takes the league's name, this board's number, the host's FTN "
                     "address and the host's public key");
  settings.name = words[0];
  if (!league::IsLeagueName(settings.name))
    throw UsageError("\"" + words[0] + "\" is no league name");
  const std::string& number = words[1];
  if (number.empty() || number.size() > 3 ||
      number.find_first_not_of("0123456789") != std::string::npos || std::stoi(number) < 1 ||
      std::stoi(number) > league::kMaxBoards)
    throw UsageError("\"" + number + "\" is no board number from 1 to 255");
  settings.board = std::stoi(number);
  settings.hostAddress = FtnAddressArg(words[2]);
  settings.hostKey = PublicKeyArg(words[3]);
  RequireFolderOwner();
  data::FileSystem& fs = *context.files;
  if (!data::Exists(data::kStockFile, fs))
    throw ToolError("this folder holds no game (stock.dat); make one with new, or join from "
                    "the game folder (-w DIR)");
  if (league::IsLeagueFolder(fs))
    throw ToolError("this is a league folder; a board joins from its own game folder");
  const auto joined_already = [&](const std::string& ini) {
    if (WithoutLeagueSection(ini) == ini) return false;
    const std::string eol = ini.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // The very join again (one stopped before it said so): done.
    if (ini.ends_with(LeagueSection(settings, eol))) return true;
    throw ToolError("twy.ini has a [league] section already; league leave first");
  };
  const bool again = joined_already(IniText(fs));

  // The key stays the board's across a leave and a new join. A key file
  // a join stopped on the way left beside it goes.
  fs.Unlink(std::string(league::kBoardKeyFile) + data::kNewFileSuffix);
  league::PublicKey public_key;
  if (data::Exists(league::kBoardKeyFile, fs)) {
    public_key = league::PublicKeyOf(league::ReadSecretKeyFile(league::kBoardKeyFile, fs));
  } else {
    const league::KeyPair keys = league::MakeKeyPair();
    league::WriteSecretKeyFile(league::kBoardKeyFile, keys.secretKey, fs);
    public_key = keys.publicKey;
  }
  // twy.ini and league.dat as one change, as a call changes the tables.
  Session session(context.clock, fs);
  if (!again)
    ChangeTablesAndFiles(session, [&](game::ExtraFiles& extra) {
      const std::string now = IniText(fs);
      if (joined_already(now)) return game::Touches::kNothing;
      const std::string eol = now.find("\r\n") != std::string::npos ? "\r\n" : "\n";
      std::string text = now;
      if (!text.empty() && text.back() != '\n') text += eol;
      if (!text.empty()) text += eol;
      text += LeagueSection(settings, eol);
      extra.push_back({kIniFile, text});
      // The marks of an earlier stay in this league go on (its report
      // sequence, the last packet it applied); another league's are dropped,
      // or its packets would look old.
      if (data::Exists(league::kLeagueFile, fs))
        extra.push_back(
            {league::kLeagueFile,
             league::LeagueStateText(league::JoinedState(StateOrNone(fs), settings.name))});
      return game::Touches::kNothing;
    });
  if (!again)
    LogEvent("league join: board " + std::to_string(settings.board) + " of the league \"" +
                 settings.name + "\", host " + settings.hostAddress,
             context.err);
  context.out << "joined the league \"" << settings.name << "\" as board " << settings.board
              << "; the market comes from the host (" << settings.hostAddress
              << ") once league receive has applied its first market packet\n"
              << "this board's public key, for the host's league add-board:\n  "
              << league::PublicKeyText(public_key) << "\n";
  return 0;
}

int LeagueLeave(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("league leave takes no arguments");
  RequireFolderOwner();
  data::FileSystem& fs = *context.files;
  const league::LeagueSettings settings = MemberSettings(context);
  // twy.ini, league.dat and the board's own market as one change: stopped
  // at any point, the board is in the league or out of it, never between.
  Session session(context.clock, fs);
  ChangeTablesAndFiles(session, [&](game::ExtraFiles& extra) {
    extra.push_back({kIniFile, WithoutLeagueSection(IniText(fs))});
    const auto state = StateOrNone(fs);
    if (!state) return game::Touches::kNothing;
    extra.push_back({league::kLeagueFile, league::LeagueStateText(league::LeftState(*state))});
    if (state->appliedSequence == 0) return game::Touches::kNothing;  // its own market still
    league::GiveBackMarket(session.game.stocks, session.game.players, *state);
    return game::Touches::kStockAndPlayers;
  });
  LogEvent("league leave: left the league \"" + settings.name +
               "\"; the board runs its own market days again",
           context.err);
  context.out << "left the league \"" << settings.name
              << "\"; this board runs its own market days again, with the league's shares "
                 "issued (twy.key is kept for a later join)\n";
  return 0;
}

int MemberSend(const Args& args, Context& context) {
  RequireFolderOwner();
  data::FileSystem& fs = *context.files;
  const league::LeagueSettings settings = MemberSettings(context);
  const std::string out = FolderArg(args, settings.spool, "send", context);
  // The report is counted in the change that writes it. The spool is one
  // every run in the folder knows (MemberFolderFiles); any other folder
  // gets it from the outbox once it is made there.
  if (SameFolder(out, league::kMemberOutbox))
    throw UsageError(std::string(league::kMemberOutbox) +
                     " is where the game keeps a report until it is sent; name another folder");
  const bool to_spool = SameFolder(out, settings.spool);
  const std::string made_in = to_spool ? settings.spool : league::kMemberOutbox;
  MakeFolder(out, fs);  // a folder it may not make: nothing is counted
  MakeFolder(made_in, fs);
  const league::SecretKey key = league::ReadSecretKeyFile(league::kBoardKeyFile, fs);
  Session session(context.clock, fs);
  league::BoardReport report;
  RunGameStep(session,
              [&] { report = league::MakeBoardReport(session.game, settings, key, made_in); });
  const std::string name = league::PacketFileName(report.header);
  if (!to_spool || args.empty()) DeliverOutbox(to_spool ? settings.spool : out, context);
  // Named for the mailer, or left in the spool with a line saying why.
  const bool queued = !args.empty() || QueueReports(settings, name, context);
  if (!args.empty()) NoteMail(Side::kMember, {{0, name}}, {}, context, out);
  LogEvent("league send: report " + std::to_string(report.header.sequence) + " of board " +
               std::to_string(settings.board) + " (" + std::to_string(report.players.size()) +
               " players) written to " + out + "/" + name,
           context.err);
  context.out << "wrote report " << report.header.sequence << " ("
              << Counted(static_cast<std::int64_t>(report.players.size()), "player") << ") to "
              << Echoed(out) << "/" << name << "\n";
  return queued ? 0 : 1;
}

int MemberReceive(const Args& args, Context& context) {
  RequireFolderOwner();
  data::FileSystem& fs = *context.files;
  const league::LeagueSettings settings = MemberSettings(context);
  const std::string in = FolderArg(args, settings.inbound, "receive", context);
  struct Ready {
    FoundPacket packet;
    league::PacketHead head;
  };
  std::vector<Ready> ready;
  int applied = 0, set_aside = 0, others = 0;
  auto set_aside_one = [&](const FoundPacket& packet, const std::string& why) {
    SetAside(Side::kMember, packet, why, context);
    ++set_aside;
  };
  for (FoundPacket& packet : args.empty() ? FindArrived(in, context) : FindPackets(in, fs)) {
    // The host may write every board's packets into one folder.
    if (!league::NamesBoard(packet.name, league::PacketKind::kMarket, settings.board)) {
      ++others;
      continue;
    }
    if (!packet.unreadable.empty()) {
      set_aside_one(packet, packet.unreadable);
      continue;
    }
    try {
      ready.push_back({packet, league::ReadPacketHead(packet.text)});
    } catch (const league::PacketError& error) {
      set_aside_one(packet, error.what());
    }
  }
  // Oldest first, so a late packet is not taken for an old one.
  std::stable_sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) {
    return a.head.header.sequence < b.head.header.sequence;
  });
  for (const Ready& item : ready) {
    const league::Header& header = item.head.header;
    if (const std::string why = league::ReceiverRefusal(header, league::PacketKind::kMarket,
                                                        settings.name, settings.board);
        !why.empty()) {
      set_aside_one(item.packet, why);
      continue;
    }
    league::MarketPacket packet;
    try {
      packet = league::ReadMarketPacket(item.packet.text, item.head, settings.hostKey);
    } catch (const league::PacketError& error) {
      set_aside_one(item.packet, error.what());
      continue;
    }
    Session session(context.clock, fs);
    std::string applied_line;
    league::ApplyResult result = league::ApplyResult::kAlreadyApplied;
    RunGameStep(session, [&] {
      result = league::ApplyMarketPacket(session.game, packet, &applied_line,
                                         league::SignatureText(item.packet.text));
    });
    const std::string what = "market packet " + std::to_string(header.sequence) + " of day " +
                             std::to_string(header.leagueDay);
    if (result == league::ApplyResult::kAppliedBefore) {
      // Applied by a receive stopped before it took the packet out.
      NoteMail(Side::kMember, {}, {{0, item.packet.name}}, context);
      RemoveApplied(item.packet, "the " + what + ", applied already", context);
      continue;
    }
    if (result == league::ApplyResult::kAlreadyApplied) {
      const auto state = StateIfAny(fs);
      set_aside_one(item.packet,
                    what + " is no newer than packet " +
                        std::to_string(state ? std::max(state->appliedSequence,
                                                        state->leftSequence)
                                             : 0) +
                        " already applied");
      continue;
    }
    // Noted before it leaves the inbound: a receive stopped between the two
    // notes it when it finds the packet applied.
    NoteMail(Side::kMember, {}, {{0, item.packet.name}}, context);
    RemoveTaken(item.packet, context);
    // The tool's door logs nowhere: what the apply said beyond the day (the
    // first market's sale of every holding) is passed on here.
    const std::string said = league::AppliedLinePrefix(header);
    const std::string sold =
        applied_line.starts_with(said) ? applied_line.substr(said.size()) : std::string();
    LogEvent("league receive: applied the market packet of league day " +
                 std::to_string(header.leagueDay) + " (packet " +
                 std::to_string(header.sequence) + ")" + sold,
             context.err);
    context.out << "applied the market packet of league day " << header.leagueDay << sold << "\n";
    ++applied;
  }
  context.out << "applied " << Counted(applied, "market packet") << "; set aside " << set_aside
              << "\n";
  if (others > 0)
    context.out << "left " << Counted(others, "packet") << " for other boards in " << Echoed(in)
                << "\n";
  if (applied > 0) {
    context.out << "send the board's report now: league send\n";
    return 0;
  }
  // Nothing came: the nightly job tells the sysop when the board is behind.
  const Standing standing = ReadStanding(fs);
  const MailBook book = ReadMailBook(Side::kMember, fs);
  const MemberLate late = Lateness(settings, standing, book, context);
  if (late.marketDays == 0) return 0;
  const std::string behind = BehindText(late, standing, book);
  LogEvent("league receive: late: " + behind, context.err);
  context.err << "tradewyn-sysop league: late: " << Echoed(behind)
              << "; the host's packets are not arriving: check the mail from the host "
                 "(league status says what came when)\n";
  return 1;
}

int MemberStatus(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("league status takes no arguments");
  data::FileSystem& fs = *context.files;
  const league::LeagueSettings settings = MemberSettings(context);
  std::ostream& out = context.out;
  out << "board " << settings.board << " of the league \"" << settings.name << "\", host "
      << settings.hostAddress << "\n";
  const Standing standing = ReadStanding(fs);
  const std::optional<league::LeagueState>& state = standing.state;
  const MailBook book = ReadMailBook(Side::kMember, fs);
  if (!state || state->appliedSequence == 0) {
    out << "no market packet applied yet: callers play on this board's own last market\n";
  } else {
    out << "applied the market packet of league day " << state->appliedDay << " (packet "
        << state->appliedSequence << "), the market of " << standing.marketDate << "\n";
  }
  const MemberLate late = Lateness(settings, standing, book, context);
  if (late.marketDays > 0) out << "late: " << Echoed(BehindText(late, standing, book)) << "\n";
  if (late.reportsWaiting > 0)
    out << "late: " << Counted(late.reportsWaiting, "report")
        << (late.reportsWaiting == 1 ? " has" : " have") << " waited for the host since "
        << late.reportsSince << ", more than a day, in " << Echoed(ReportsFolder(settings, book))
        << "\n";
  out << "reports made: " << (state ? state->reportSequence : 0) << "\n";
  MemberMailStatus(settings, context);
  ShowSetAside(Side::kMember, out, fs);
  return 0;
}

int MemberStandings(const Args& args, Context& context) {
  const BulletinForm form = StandingsFormOf(args);
  const league::LeagueSettings settings = MemberSettings(context);
  Session session(context.clock, *context.files);
  ReadTables(session);
  const auto state = StateIfAny(*context.files);
  std::vector<StandingsRow> rows;
  std::vector<StandingsNote> notes;
  std::string as_of;
  if (state) {
    const auto board_name = [&](int board) {
      for (const league::BoardName& name : state->boards)
        if (name.board == board) return name.name;
      return "board " + std::to_string(board);
    };
    for (const league::RankedInvestor& investor : state->ranking)
      rows.push_back({investor.playerName, board_name(investor.board), investor.netWorth});
    for (const league::BoardStanding& standing : state->standings)
      notes.push_back({board_name(standing.board), league::StandingReason(standing)});
    if (state->appliedDay > 0)
      as_of = league::StandingsAsOf(state->appliedDay, session.game.day.lastMarketDate);
  }
  context.out << StandingsText(session.game, settings.name, as_of, rows, notes, form);
  return 0;
}

}  // namespace sysop
