// The league simulator: a host and many boards in temporary folders, over
// many league days, each board's callers trading through the game's own
// trading desk, every packet travelling through a network that delays,
// loses, repeats, reorders, replays and damages them, boards down for
// days, boards leaving the league and joining it again, and runs killed
// at any write, rename or sync of the host's league day, of a report taken
// in or made, and of a market packet applied. After every step: for every
// stock the shares held on all boards together never exceed the shares
// issued; every trade a caller was told was completed is in the board's
// files; a board that has just applied the latest market packet shows the
// host's prices; the ranking the host sends equals one computed from the
// boards' last reports taken; a packet refused changes nothing; a killed
// step leaves the old state or the new one, running it again does the
// rest, and a packet is applied at most once. A fixed seed makes every
// run the same.
//
// Some members cheat: their sysops sign reports they changed (a holding of
// 999,999, a held line alone, rises of 1000 or 10^12, a player of 10^15
// cash, two players of one name). After every step the shares the host
// counts (its stored reports' holdings, in today's shares) never exceed
// the shares issued, no board's rises counted for a league day pass the
// bound, no honest report is refused for its claims and no forged holding
// is taken, and the ranking leaves out players beyond the wealth bound.
// A twin host gets every packet the host gets but the forged reports its
// checks must refuse, and runs the same league days: no honest board's
// allotment from the host is below the twin's, the allotment it would get
// without the cheat.
//
// CI runs a small league; TRADEWYN_LONG_TESTS=1 runs 20 boards over 30 days.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_system.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "game/failure.h"
#include "game/shared_tables.h"
#include "game/random_source.h"
#include "league/host.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "league/member.h"
#include "league/packet.h"
#include "tests/support/long_tests.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "trading/trading_desk.h"
#include "tests/support/commit_file.h"

namespace {

namespace fs = std::filesystem;
using data::ValueOf;

constexpr const char* kLeague = "Simulated League";
constexpr int kPlayersPerBoard = 4;

using testing_support::LongTests;

using testing_support::InDir;
using testing_support::ReadAll;

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Dates of 28-day months: only their difference matters.
std::string DateOf(int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-2027", 1 + (day - 1) / 28, 1 + (day - 1) % 28);
  return text;
}

// A run stopped dead, as SIGKILL stops it, before the call it was making.
struct Killed {};

// Counts every call; the one numbered `at` kills the run. Syncs are counted
// but not made: a kill in a test loses nothing a sync would keep.
class KillingFileSystem final : public data::FileSystem {
 public:
  explicit KillingFileSystem(int at = -1) : at_(at) {}
  int calls() const { return calls_; }

  int Open(const std::string& path, int flags, mode_t mode) override {
    Hit();
    const int fd = FileSystem::Open(path, flags, mode);
    if (path.ends_with("lck")) lock_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    Hit();
    return FileSystem::Write(fd, bytes, size);
  }
  int Sync(int) override {
    Hit();
    return 0;
  }
  int Close(int fd) override {
    // Letting go of the lock runs where nothing can be thrown, and the
    // system lets go of it for a program that dies.
    if (fd != lock_) Hit();
    return FileSystem::Close(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Hit();
    return FileSystem::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    // Removing what is not there changes nothing: no point to stop at.
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found) Hit();
    return FileSystem::Unlink(path);
  }

 private:
  void Hit() {
    if (++calls_ == at_) throw Killed{};
  }
  int at_;
  int calls_ = 0;
  int lock_ = -1;
};

// Every file under `dir` but the lock, by path: what a step leaves.
using Snapshot = std::map<std::string, std::string>;

struct Figures {
  int days = 0;
  int packets = 0;    // market packets and reports made
  int delivered = 0;
  int losses = 0;
  int repeats = 0;
  int replays = 0;
  int damaged = 0;
  int misrouted = 0;
  int downDays = 0;
  int applied = 0;
  int reportsTaken = 0;
  int setAside = 0;
  int trades = 0;
  int failedPurchases = 0;
  int folds = 0;
  int splits = 0;
  int upToDateChecks = 0;
  int kills = 0;
  int killsLeavingOld = 0;  // killed before the change's commit point
  int leaves = 0;
  int rejoins = 0;
  int tradeChecks = 0;
  int cheats = 0;          // forged reports sent
  int cheatsRefused = 0;   // set aside by the host's check of the claims
  int clamped = 0;         // rises cut to the bound
  int rankedOut = 0;       // players left out of a day's ranking
  int twinChecks = 0;      // honest boards' allotments compared with the twin's
  int violations = 0;
};

// What a dishonest member's sysop changes in a report before signing it.
enum Cheat { kHolding, kHeldLine, kRise, kHugeRise, kRichPlayer, kTwinNames, kCheats };
constexpr double kCheatChance = 0.5;
// Boards 2, 5, 8, ... cheat.
bool Dishonest(int board) { return board % 3 == 2; }

// The steps a run can be killed in.
enum Step { kLeagueDay, kTakeReport, kApplyPacket, kMakeReport };
constexpr const char* kStepNames[] = {"the league day", "taking a report", "applying a packet",
                                      "making a report"};
constexpr double kKillChance = 0.15;

struct Message {
  int deliverOn = 0;  // league day
  int to = 0;         // 0: the host
  std::string text;
};

struct Board {
  int number = 0;
  fs::path dir;
  league::KeyPair keys;
  league::LeagueSettings settings;
  int downUntil = 0;  // down on days before this one
  int leftUntil = 0;  // out of the league on days before this one
  // Each player's holdings as the trades told and the packets applied make
  // them, from the board's first market on.
  std::map<std::string, std::array<double, data::kStockCount>> told;
  bool inMarket = false;
  std::set<std::int64_t> applied;  // the packets applied, by sequence
  bool forgesRich = false;  // a cheat that once made a player rich keeps him so
};

class Simulator {
 public:
  Simulator(int boards, int days, unsigned seed) : days_(days), rng_(seed) {
    MakeHost();
    for (int b = 1; b <= boards; ++b) MakeBoard(b);
    twin_ = root_.path() / "twin";
    testing_support::CopyTree(host_, twin_);
  }

  Figures Run() {
    for (int day = 1; day <= days_; ++day) {
      figures_.days = day;
      StepHost(day);
      for (Board& board : boards_) StepBoard(board, day);
      Replay(day);
    }
    return figures_;
  }

 private:
  double Chance() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void MakeHost() {
    host_ = root_.path() / "host";
    fs::create_directories(host_ / league::kSentFolder);
    fs::create_directories(host_ / league::kReportsFolder);
    const fs::path world = fs::path(TRADEWYN_SOURCE_DIR) / "world";
    for (const char* file : {data::kDayFile, data::kNewsFile})
      fs::copy_file(world / file, host_ / file);
    data::StockTable stocks = data::ReadStockFile((world / data::kStockFile).generic_string());
    for (data::Stock& stock : stocks) stock.sharesHeld = "0";
    // A stock ready to split and one ready to fold, so both travel.
    stocks[0].price = "150";
    stocks[1].price = "1";
    stocks[1].trend = "-3";
    testing_support::CommitFile((host_ / data::kStockFile).string(), data::StockFileText(stocks));
    testing_support::CommitFile((host_ / data::kPlayerFile).string(), data::PlayerFileText(data::PlayerTable{}));
    hostKeys_ = league::MakeKeyPair();
    InDir in(host_);
    league::WriteSecretKeyFile(league::kHostKeyFile, hostKeys_.secretKey);
    WriteAll(league::kHostFile, league::HostStateText({kLeague, 0, 0, "", 0}));
    for (const char* file : {league::kMembersFile, league::kAllotmentsFile, league::kEventsFile})
      WriteAll(file, "");
  }

  void MakeBoard(int number) {
    Board board;
    board.number = number;
    board.dir = root_.path() / ("board" + std::to_string(number));
    fs::create_directories(board.dir);
    for (const char* file : {data::kStockFile, data::kDayFile, data::kNewsFile})
      fs::copy_file(fs::path(TRADEWYN_SOURCE_DIR) / "world" / file, board.dir / file);
    data::PlayerTable players;
    for (int p = 1; p <= kPlayersPerBoard; ++p) {
      data::Player player = testing_support::SimplePlayer(
          "Player " + std::to_string(number) + "-" + std::to_string(p),
          std::to_string(200000 + 50000 * Below(8)));
      player.lastCallDate = DateOf(1);
      players.rows.push_back(player);
    }
    players.playerCount = kPlayersPerBoard;
    testing_support::CommitFile((board.dir / data::kPlayerFile).string(), data::PlayerFileText(players));
    board.keys = league::MakeKeyPair();
    board.settings = {kLeague, number, "1:1/1", hostKeys_.publicKey, "", "", ""};
    {
      InDir in(host_);
      league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange&) {
        folder.members.push_back({number, "Board " + std::to_string(number),
                                  "1:1/" + std::to_string(100 + number), board.keys.publicKey});
        folder.Book(number);
        return true;
      });
    }
    boards_.push_back(board);
  }

  // The network: each packet lost, delayed, repeated; sometimes misrouted
  // or damaged on the way.
  void Send(int to, const std::string& text, int today) {
    ++figures_.packets;
    history_.push_back({today, to, text});
    if (Chance() < 0.1) {
      ++figures_.losses;
      return;
    }
    const int copies = Chance() < 0.1 ? 2 : 1;
    if (copies == 2) ++figures_.repeats;
    for (int c = 0; c < copies; ++c) {
      Message message{today + Below(4), to, text};
      if (Chance() < 0.03) {
        ++figures_.damaged;
        message.text = Damage(message.text);
      }
      if (to != 0 && Chance() < 0.03) {
        ++figures_.misrouted;
        message.to = 1 + Below(static_cast<int>(boards_.size()));
      }
      network_.push_back(message);
    }
  }

  std::string Damage(std::string text) {
    switch (Below(4)) {
      case 0: text[text.size() / 2] ^= 0x01; break;         // a flipped bit
      case 1: text.resize(text.size() / 2); break;           // cut short
      case 2: text += std::string(70 * 1024, 'x'); break;    // oversized
      default: text.insert(text.find('\n') + 1, "bogus: 1\r\n"); break;
    }
    return text;
  }

  // Old packets sent again, as a replaying attacker or a confused mailer would.
  void Replay(int today) {
    if (history_.empty() || Chance() > 0.5) return;
    ++figures_.replays;
    const Message& old = history_[static_cast<std::size_t>(Below(static_cast<int>(history_.size())))];
    network_.push_back({today + 1, old.to, old.text});
  }

  std::vector<std::string> Arrived(int to, int today) {
    std::vector<std::string> arrived;
    std::vector<Message> waiting;
    for (Message& message : network_) {
      if (message.to == to && message.deliverOn <= today) {
        arrived.push_back(std::move(message.text));
        ++figures_.delivered;
      } else {
        waiting.push_back(std::move(message));
      }
    }
    network_ = std::move(waiting);
    std::shuffle(arrived.begin(), arrived.end(), rng_);
    return arrived;
  }

  std::string HostFiles() const {
    std::string all;
    for (const char* file : {league::kHostFile, league::kAllotmentsFile, data::kStockFile})
      all += ReadAll(host_ / file);
    for (const Board& board : boards_)
      if (fs::exists(host_ / league::ReportPath(board.number)))
        all += ReadAll(host_ / league::ReportPath(board.number));
    return all;
  }

  void StepHost(int day) {
    for (const std::string& text : Arrived(0, day)) {
      const std::string before = HostFiles();
      int board = 0;
      try {
        board = league::ReadHeader(text).from;
      } catch (const league::PacketError&) {
      }
      const fs::path stored = host_ / league::ReportPath(board);
      const bool repeated = board > 0 && fs::exists(stored) && ReadAll(stored) == text;
      const bool forged = refusable_.count(text) > 0;
      std::vector<league::RiseClamp> clamps;
      std::string refusal;
      Killable(host_, kTakeReport, true, [&](data::FileSystem& files) {
        try {
          league::TakeReport(text, files, {}, &clamps);
        } catch (const league::PacketError& error) {
          refusal = error.what();
        }
      }, RecoverHost);
      const bool checked_out = refusal.find(league::kCheckFailed) != std::string::npos;
      if (checked_out && forged) ++figures_.cheatsRefused;
      if (checked_out && !forged) {
        ADD_FAILURE() << "an honest report was refused: " << refusal;
        ++figures_.violations;
      }
      if (!forged) {
        InDir in(twin_);
        try {
          league::TakeReport(text);
        } catch (const league::PacketError&) {
        }
      }
      if (board > 0 && !repeated && fs::exists(stored) && ReadAll(stored) == text) {
        lastReports_[board] = league::ReadBoardReport(text, boards_[board - 1].keys.publicKey);
        ++figures_.reportsTaken;
        figures_.clamped += static_cast<int>(clamps.size());
        if (forged) {
          ADD_FAILURE() << "a forged report of board " << board << " was taken";
          ++figures_.violations;
        }
      } else {
        ++figures_.setAside;
        if (HostFiles() != before) {
          ADD_FAILURE() << "a report refused changed the league folder";
          ++figures_.violations;
        }
      }
      CheckShares();
    }
    const auto seed = static_cast<std::uint32_t>(3600 + Below(80000));
    Killable(host_, kLeagueDay, true, [&](data::FileSystem& files) {
      RunLeagueDay(files, day, seed);
    }, RecoverHost);
    {
      InDir in(twin_);
      RunLeagueDay(data::SystemFileSystem(), day, seed);
    }
    InDir in(host_);
    const league::HostState host = league::HostStateFromText(ReadAll(league::kHostFile));
    if (host.day != day) {
      ADD_FAILURE() << "league day " << day << " did not run";
      ++figures_.violations;
      return;
    }
    for (const league::StockEvent& event : league::EventsFromText(ReadAll(league::kEventsFile)))
      if (event.leagueDay == day)
        ++(event.kind == league::EventKind::kSplit ? figures_.splits : figures_.folds);
    hostStocks_ = data::ReadStockFile();
    hostDay_ = host.day;
    // What league send hands the mailer: the day's packets in sent/.
    std::vector<std::pair<int, std::string>> packets;
    for (const auto& entry : fs::directory_iterator(league::kSentFolder)) {
      if (!league::IsPacketFileName(entry.path().filename().string())) {
        ADD_FAILURE() << "league day " << day << " left " << entry.path() << " in sent/";
        ++figures_.violations;
        continue;
      }
      const std::string text = ReadAll(entry.path());
      const league::Header header = league::ReadHeader(text);
      if (header.leagueDay == day) packets.push_back({header.to, text});
    }
    std::sort(packets.begin(), packets.end());
    if (packets.size() != boards_.size()) {
      ADD_FAILURE() << "league day " << day << " left " << packets.size() << " packets in sent/";
      ++figures_.violations;
    }
    if (!packets.empty()) CheckRanking(packets.front().second);
    CheckAgainstTwin(packets, day);
    for (const auto& [to, text] : packets) Send(to, text, day);
    CheckShares();
  }

  // The league day as the host's nightly job runs it, with the bounds'
  // defaults; its market day draws from the clock, so the twin's is the same.
  static void RunLeagueDay(data::FileSystem& files, int day, std::uint32_t seed) {
    testing_support::FixedClock clock;
    clock.date = DateOf(day);
    testing_support::ScriptedDoor door;
    game::GameRandom random;
    game::Game game(door, clock, random);
    game.fileSystem = &files;
    league::LeagueDay(game, seed);
  }

  // Every honest board gets from the host at least what the twin, which
  // never saw the forged reports, allots it.
  void CheckAgainstTwin(const std::vector<std::pair<int, std::string>>& packets, int day) {
    std::map<int, league::MarketPacket> twin;
    for (const auto& entry : fs::directory_iterator(twin_ / league::kSentFolder)) {
      const league::MarketPacket packet =
          league::ReadMarketPacket(ReadAll(entry.path()), hostKeys_.publicKey);
      if (packet.header.leagueDay == day) twin[packet.header.to] = packet;
    }
    for (const auto& [to, text] : packets) {
      if (Dishonest(to)) continue;
      ++figures_.twinChecks;
      const league::MarketPacket packet = league::ReadMarketPacket(text, hostKeys_.publicKey);
      const auto without = twin.find(to);
      for (int s = 0; s < data::kStockCount && without != twin.end(); ++s) {
        if (packet.allotment[s] >= without->second.allotment[s]) continue;
        ADD_FAILURE() << "day " << day << ": board " << to << " is allotted "
                      << packet.allotment[s] << " of stock " << s + 1 << ", below the "
                      << without->second.allotment[s] << " it gets without the cheats";
        ++figures_.violations;
      }
      if (without == twin.end()) {
        ADD_FAILURE() << "day " << day << ": the twin wrote board " << to << " no packet";
        ++figures_.violations;
      }
    }
  }

  static void RecoverHost() { league::LeagueLock lock; }

  // A board's report is made in its folder, in the change that counts it.
  static bool IsReportFile(const std::string& target) {
    return league::IsPacketFileName(fs::path(target).filename().string());
  }

  static void RecoverBoard() {
    testing_support::TestGame t;
    t.game.tablesInFiles = true;
    t.game.changeFilesAlso = IsReportFile;
    game::RefreshTables(t.game);
  }

  // The new state; old files it removes once its change is made (the
  // league day's packets of earlier days) may be left for the run again.
  static bool IsNewState(const Snapshot& found, const Snapshot& before, const Snapshot& after) {
    for (const auto& [path, text] : after)
      if (!found.count(path) || found.at(path) != text) return false;
    for (const auto& [path, text] : found)
      if (!after.count(path) && (!before.count(path) || before.at(path) != text)) return false;
    return true;
  }

  static std::string Differences(const Snapshot& found, const Snapshot& wanted) {
    std::string names;
    for (const auto& [path, text] : found)
      if (!wanted.count(path) || wanted.at(path) != text) {
        names += " " + path + " (" + std::to_string(text.size()) + " bytes, not " +
                 (wanted.count(path) ? std::to_string(wanted.at(path).size()) : "none") + ")";
        if (wanted.count(path)) {
          std::istringstream a(text), b(wanted.at(path));
          std::string la, lb;
          while (std::getline(a, la) && std::getline(b, lb))
            if (la != lb) {
              names += " [" + la + " | " + lb + "]";
              break;
            }
        }
      }
    for (const auto& [path, text] : wanted)
      if (!found.count(path)) names += " (no " + path + ")";
    return names;
  }

  static Snapshot SnapshotOf(const fs::path& dir) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == "twy.lck") continue;
      files[fs::relative(entry.path(), dir).string()] = ReadAll(entry.path());
    }
    return files;
  }

  // Runs `step` in `dir`; now and then kills it at one of its calls, then
  // checks what the next run finds (after `recover`, as the next run's
  // lock settles an unfinished change) is the old state or the new one,
  // and that running the step again leaves the new one. `idempotent`: a
  // step that, run again after it completed, changes nothing more.
  void Killable(const fs::path& dir, Step kind, bool idempotent,
                const std::function<void(data::FileSystem&)>& step,
                const std::function<void()>& recover) {
    if (Chance() >= kKillChance) {
      InDir in(dir);
      KillingFileSystem files;
      step(files);
      return;
    }
    const Snapshot before = SnapshotOf(dir);
    const fs::path copy = root_.path() / "uncut";
    fs::remove_all(copy);
    testing_support::CopyTree(dir, copy);
    int calls = 0;  // the uncut run's, so that the kill falls among them
    {
      InDir in(copy);
      KillingFileSystem files;
      step(files);
      calls = files.calls();
    }
    const Snapshot after = SnapshotOf(copy);
    const int at = 1 + Below(std::max(calls, 1));
    const std::string what = std::string(kStepNames[kind]) + " killed at call " + std::to_string(at);
    {
      InDir in(dir);
      KillingFileSystem files(at);
      try {
        step(files);
      } catch (const Killed&) {
        ++figures_.kills;
      }
      recover();
    }
    const Snapshot found = SnapshotOf(dir);
    if (found == before) {
      if (calls > 0) ++figures_.killsLeavingOld;
    } else if (!IsNewState(found, before, after)) {
      ADD_FAILURE() << what << " left neither the old state nor the new one:"
                    << Differences(found, after);
      ++figures_.violations;
    }
    {
      InDir in(dir);
      KillingFileSystem files;
      step(files);
    }
    if ((found == before || idempotent) && SnapshotOf(dir) != after) {
      ADD_FAILURE() << what << ": running it again did not finish it";
      ++figures_.violations;
    }
  }

  // The ranking holds the players of the boards' last reports that applied
  // a market, at the day's prices, their holdings folded and split as the
  // days since their report did.
  void CheckRanking(const std::string& text) {
    const league::MarketPacket packet = league::ReadMarketPacket(text, hostKeys_.publicKey);
    // Players richer than 1000 times the league's starting cash stay out.
    const double bound =
        1000 * ValueOf(data::ReadDayFile((host_ / data::kDayFile).string()).startingCash);
    const std::vector<league::StockEvent> events =
        league::EventsFromText(ReadAll(host_ / league::kEventsFile));
    std::vector<league::RankedInvestor> expected;
    for (const auto& [board, report] : lastReports_) {
      if (report.appliedSequence == 0) continue;
      for (const league::ReportedPlayer& player : report.players) {
        data::Player row;
        row.cash = player.cash;
        row.holdings = player.holdings;
        for (const league::StockEvent& event : events) {
          if (event.leagueDay <= report.appliedDay) continue;
          std::string& held = row.holdings[event.stock - 1];
          const double shares = data::ValueOf(held);
          held = event.kind == league::EventKind::kFold ? "0"
                 : shares > 0                          ? data::NumberText(shares * 2)
                                                       : held;
        }
        const float worth = data::NetWorthOf(packet.stocks, row);
        if (ValueOf(player.cash) > bound || worth > bound) {
          ++figures_.rankedOut;
          continue;
        }
        expected.push_back({player.playerName, board, worth});
      }
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.netWorth != b.netWorth ? a.netWorth > b.netWorth
             : a.board != b.board     ? a.board < b.board
                                      : a.playerName < b.playerName;
    });
    if (expected.size() > static_cast<std::size_t>(league::kRankingSize))
      expected.resize(league::kRankingSize);
    if (packet.ranking != expected) {
      ADD_FAILURE() << "the ranking sent differs from the boards' last reports";
      ++figures_.violations;
    }
  }

  std::string BoardFiles(const Board& board) const {
    std::string all;
    for (const char* file : {data::kStockFile, data::kPlayerFile, data::kDayFile, league::kLeagueFile})
      if (fs::exists(board.dir / file)) all += ReadAll(board.dir / file);
    return all;
  }

  // What the sysop's receive checks before a packet is read.
  bool ForThisBoard(const Board& board, const std::string& text) {
    try {
      const league::Header header = league::ReadHeader(text);
      return header.kind == league::PacketKind::kMarket && header.league == kLeague &&
             header.to == board.number && header.from == 0;
    } catch (const league::PacketError&) {
      return false;
    }
  }

  void StepBoard(Board& board, int day) {
    if (board.downUntil > day) {
      ++figures_.downDays;
      return;
    }
    if (Chance() < 0.05) {
      board.downUntil = day + 1 + Below(4);
      ++figures_.downDays;
      return;
    }
    if (board.leftUntil != 0 && board.leftUntil <= day) Rejoin(board);
    InDir in(board.dir);
    // Out of the league, the board takes no mail; what comes waits.
    for (const std::string& text : board.leftUntil > day ? std::vector<std::string>{}
                                                         : Arrived(board.number, day)) {
      const std::string before = BoardFiles(board);
      if (ForThisBoard(board, text) && Apply(board, text, day)) {
        ++figures_.applied;
        Report(board, day);  // at once, so the host knows the market it trades on
      } else {
        ++figures_.setAside;
        if (BoardFiles(board) != before) {
          ADD_FAILURE() << "a packet refused changed board " << board.number << "'s files";
          ++figures_.violations;
        }
      }
      CheckShares();
    }
    if (!board.inMarket) return;  // not in the league's market yet
    const int trades = 2 + Below(5);
    for (int i = 0; i < trades; ++i) {
      Trade(board);
      CheckShares();
    }
    if (board.leftUntil > day) return;
    if (Chance() < 0.03) {
      Leave(board, day);
      return;
    }
    Report(board, day);  // the nightly report
  }

  league::LeagueState StateHere() {
    return fs::exists(league::kLeagueFile) ? league::ReadLeagueState() : league::LeagueState{};
  }

  // Applies a market packet that passed its checks; whether it was applied.
  bool Apply(Board& board, const std::string& text, int day) {
    league::MarketPacket packet;
    try {
      packet = league::ReadMarketPacket(text, hostKeys_.publicKey);
    } catch (const league::PacketError&) {
      return false;
    }
    const league::LeagueState before = StateHere();
    Killable(board.dir, kApplyPacket, true, [&](data::FileSystem& files) {
      testing_support::TestGame t;
      t.game.tablesInFiles = true;
      t.game.fileSystem = &files;
      league::ApplyMarketPacket(t.game, packet);
    }, RecoverBoard);
    const league::LeagueState after = StateHere();
    if (after.appliedSequence == before.appliedSequence) return false;
    if (after.appliedSequence != packet.header.sequence ||
        !board.applied.insert(packet.header.sequence).second) {
      ADD_FAILURE() << "board " << board.number << " applied packet " << packet.header.sequence
                    << " twice, or another";
      ++figures_.violations;
    }
    Told(board, packet, before);
    if (packet.header.leagueDay == hostDay_) CheckPrices(board);
    (void)day;
    return true;
  }

  // The holdings the board's callers were told of, after a packet: a first
  // market sells them all; later ones fold and split them day by day.
  void Told(Board& board, const league::MarketPacket& packet, const league::LeagueState& before) {
    if (before.appliedSequence == 0) {
      for (const data::Player& player : data::ReadPlayerFile().rows) board.told[player.playerName] = {};
      board.inMarket = true;
    } else {
      std::vector<league::StockEvent> events = packet.events;
      std::stable_sort(events.begin(), events.end(),
                       [](const auto& a, const auto& b) { return a.leagueDay < b.leagueDay; });
      for (const league::StockEvent& event : events) {
        if (event.leagueDay <= before.appliedDay || event.leagueDay > packet.header.leagueDay) continue;
        for (auto& [name, holdings] : board.told) {
          double& held = holdings[event.stock - 1];
          held = event.kind == league::EventKind::kFold ? 0 : held * 2;
        }
      }
    }
    CheckTold(board);
  }

  void CheckTold(const Board& board) {
    ++figures_.tradeChecks;
    for (const data::Player& player : data::ReadPlayerFile().rows) {
      const auto told = board.told.find(player.playerName);
      if (told == board.told.end()) continue;
      for (int s = 0; s < data::kStockCount; ++s) {
        if (ValueOf(player.holdings[s]) == told->second[s]) continue;
        ADD_FAILURE() << "board " << board.number << ": " << player.playerName << " holds "
                      << player.holdings[s] << " of stock " << s + 1 << ", the trades told make "
                      << told->second[s];
        ++figures_.violations;
      }
    }
  }

  void Report(Board& board, int day) {
    std::string text;
    Killable(board.dir, kMakeReport, false, [&](data::FileSystem& files) {
      testing_support::TestGame t;
      t.game.tablesInFiles = true;
      t.game.fileSystem = &files;
      t.game.changeFilesAlso = IsReportFile;
      const league::BoardReport report =
          league::MakeBoardReport(t.game, board.settings, board.keys.secretKey, ".");
      text = league::BoardReportText(report, board.keys.secretKey);
    }, RecoverBoard);
    if (Dishonest(board.number) && Chance() < kCheatChance) {
      text = Forge(board, text, static_cast<Cheat>(Below(kCheats)));
    } else if (board.forgesRich) {
      text = Forge(board, text, kRichPlayer);
    }
    Send(0, text, day);
  }

  // The report as a cheating sysop changes it and signs it again with the
  // board's key. Those the host's checks must refuse are kept in refusable_.
  std::string Forge(Board& board, const std::string& text, Cheat cheat) {
    league::BoardReport report = league::ReadBoardReport(text, board.keys.publicKey);
    // Before its first market a board's holdings are its own: nothing to
    // forge the league's shares with.
    if (cheat == kHolding && report.appliedSequence == 0) cheat = kHeldLine;
    const int s = Below(data::kStockCount);
    switch (cheat) {
      case kHolding:
        report.players[0].holdings[s] = "999999";
        report.sharesHeld[s] = 0;
        for (const league::ReportedPlayer& player : report.players)
          report.sharesHeld[s] += ValueOf(player.holdings[s]);
        break;
      case kHeldLine: report.sharesHeld[s] = 999999; break;
      case kRise: report.priceRises[s] = 1000; break;
      case kHugeRise: report.priceRises[s] = 1e12; break;
      case kRichPlayer:
        report.players[0].cash = "1E+15";
        report.players[0].netWorth = 1e15f;
        board.forgesRich = true;
        break;
      default: report.players[1].playerName = report.players[0].playerName; break;
    }
    ++figures_.cheats;
    const std::string forged = league::BoardReportText(report, board.keys.secretKey);
    if (cheat == kHolding || cheat == kHeldLine || cheat == kTwinNames) refusable_.insert(forged);
    return forged;
  }

  // The board leaves for a few days, as league leave does it (the sysop's
  // twy.ini aside): one change of league.dat and its own market.
  void Leave(Board& board, int day) {
    ++figures_.leaves;
    board.leftUntil = day + 1 + Below(3);
    testing_support::TestGame t;
    t.game.tablesInFiles = true;
    game::ChangeTablesAndFiles(t.game, game::kLocWriteRecording, [&](game::ExtraFiles& extra) {
      const league::LeagueState state = league::ReadLeagueState();
      extra.push_back({league::kLeagueFile, league::LeagueStateText(league::LeftState(state))});
      league::GiveBackMarket(t.game.stocks, t.game.players, state);
      return game::Touches::kStockAndPlayers;
    });
    CheckTold(board);
  }

  void Rejoin(Board& board) {
    ++figures_.rejoins;
    board.leftUntil = 0;
    InDir in(board.dir);
    testing_support::TestGame t;
    t.game.tablesInFiles = true;
    game::ChangeTablesAndFiles(t.game, game::kLocWriteRecording, [&](game::ExtraFiles& extra) {
      const league::LeagueState joined = league::JoinedState(league::ReadLeagueState(), kLeague);
      extra.push_back({league::kLeagueFile, league::LeagueStateText(joined)});
      return game::Touches::kNothing;
    });
  }

  // One caller's purchase or sale at the trading desk, as typed.
  void Trade(Board& board) {
    testing_support::TestGame t;
    t.game.tablesInFiles = true;
    t.game.players = data::ReadPlayerFile();
    t.game.stocks = data::ReadStockFile();
    t.game.callerRow = 1 + Below(t.game.players.playerCount);
    t.game.callerName = t.game.Caller().playerName;
    // Most trades in a few stocks, so that boards fill their allotments.
    const int s = 1 + (Chance() < 0.8 ? Below(3) : Below(data::kStockCount));
    const double available = ValueOf(t.game.Stock(s).sharesIssued) - ValueOf(t.game.Stock(s).sharesHeld);
    const bool buy = Chance() < 0.7;
    double quantity = 0;
    if (buy) {
      // Often all there is, sometimes more than that: a failed purchase.
      const double r = Chance();
      quantity = r < 0.2   ? available + 1 + Below(50)
                 : r < 0.6 ? std::max(1.0, available)
                           : 1 + Below(static_cast<int>(std::max(1.0, available)));
    } else {
      const double holding = ValueOf(t.game.Caller().holdings[s - 1]);
      if (holding < 1) return;
      quantity = 1 + Below(static_cast<int>(holding));
    }
    for (const std::string& answer : {std::to_string(s), data::BareNumberText(quantity), std::string()})
      t.door.Answer(answer);
    if (buy) {
      trading::PurchaseStock(t.game);
    } else {
      trading::SellStock(t.game);
    }
    const auto texts = t.door.AllTexts();
    const bool done = std::find(texts.begin(), texts.end(), "Transaction completed...") != texts.end();
    if (done) {
      ++figures_.trades;
      board.told[t.game.callerName][s - 1] += buy ? quantity : -quantity;
    }
    if (buy && !done && quantity > available) ++figures_.failedPurchases;
    CheckTold(board);
  }

  void CheckPrices(const Board& board) {
    ++figures_.upToDateChecks;
    const data::StockTable stocks = data::ReadStockFile();
    for (int s = 0; s < data::kStockCount; ++s) {
      data::Stock mine = stocks[s];
      data::Stock host = hostStocks_[s];
      mine.sharesIssued = host.sharesIssued;
      mine.sharesHeld = host.sharesHeld;
      if (mine != host) {
        ADD_FAILURE() << "board " << board.number << " applied day " << hostDay_
                      << " but stock " << s + 1 << " is not the host's";
        ++figures_.violations;
      }
    }
  }

  // For every stock: the holdings of every board in the league's market,
  // in today's shares (doubled by each split it has not applied yet; a
  // fold not yet applied still counts), never above the shares issued.
  void CheckShares() {
    const data::StockTable stocks = data::ReadStockFile((host_ / data::kStockFile).generic_string());
    const std::vector<league::StockEvent> events = league::EventsFromText(
        data::ReadBoundedFile((host_ / league::kEventsFile).generic_string(), 1 << 20));
    std::array<double, data::kStockCount> held{};
    for (const Board& board : boards_) {
      if (!fs::exists(board.dir / league::kLeagueFile)) continue;
      const league::LeagueState state = league::ReadLeagueState((board.dir / league::kLeagueFile).generic_string());
      if (state.appliedSequence == 0) continue;
      const data::PlayerTable players = data::ReadPlayerFile((board.dir / data::kPlayerFile).generic_string());
      for (int s = 0; s < data::kStockCount; ++s) {
        double factor = 1;
        for (const league::StockEvent& event : events)
          if (event.stock == s + 1 && event.leagueDay > state.appliedDay &&
              event.kind == league::EventKind::kSplit)
            factor *= 2;
        for (const data::Player& player : players.rows) held[s] += ValueOf(player.holdings[s]) * factor;
      }
    }
    for (int s = 0; s < data::kStockCount; ++s) {
      if (held[s] > ValueOf(stocks[s].sharesIssued)) {
        ADD_FAILURE() << "stock " << s + 1 << ": " << held[s] << " held, "
                      << stocks[s].sharesIssued << " issued";
        ++figures_.violations;
      }
    }
    CheckHostsCount(stocks, events);
  }

  // The shares as the host counts them: each board's last report taken,
  // its holdings doubled by each split since the market it applied and
  // wiped by each fold, all boards together never above the shares issued;
  // and no board's rises counted for the next league day past the bound.
  void CheckHostsCount(const data::StockTable& stocks,
                       const std::vector<league::StockEvent>& events) {
    std::array<double, data::kStockCount> held{};
    for (const Board& board : boards_) {
      const fs::path path = host_ / league::ReportPath(board.number);
      if (!fs::exists(path)) continue;
      const league::BoardReport report =
          league::ReadBoardReport(ReadAll(path), board.keys.publicKey);
      if (report.appliedSequence == 0) continue;
      for (int s = 0; s < data::kStockCount; ++s) {
        double counted = report.sharesHeld[s];
        for (const league::StockEvent& event : events)
          if (event.stock == s + 1 && event.leagueDay > report.appliedDay)
            counted = event.kind == league::EventKind::kSplit ? counted * 2 : 0;
        held[s] += counted;
      }
    }
    for (int s = 0; s < data::kStockCount; ++s) {
      if (held[s] > ValueOf(stocks[s].sharesIssued)) {
        ADD_FAILURE() << "stock " << s + 1 << ": the host counts " << held[s] << " held, "
                      << stocks[s].sharesIssued << " issued";
        ++figures_.violations;
      }
    }
    const auto books = league::BooksFromText(ReadAll(host_ / league::kAllotmentsFile));
    for (const auto& [number, book] : books)
      for (int s = 0; s < data::kStockCount; ++s)
        if (book.pendingRises[s] > league::kDefaultMaxRise + league::kRiseSlack) {
          ADD_FAILURE() << "board " << number << "'s rises of stock " << s + 1 << " counted "
                        << book.pendingRises[s] << ", past the bound";
          ++figures_.violations;
        }
  }

  testing_support::TempDir root_;
  int days_;
  std::mt19937 rng_;
  fs::path host_;
  fs::path twin_;  // the host without the forged reports it must refuse
  std::set<std::string> refusable_;
  league::KeyPair hostKeys_;
  std::vector<Board> boards_;
  std::vector<Message> network_;
  std::vector<Message> history_;
  std::map<int, league::BoardReport> lastReports_;
  data::StockTable hostStocks_;
  std::int64_t hostDay_ = 0;
  Figures figures_;
};

TEST(LeagueSimulator, SharesRuleHoldsHoweverPacketsTravel) {
  const bool full = LongTests();
  const int boards = full ? 20 : 6;
  const int days = full ? 30 : 10;
  Simulator simulator(boards, days, 20270105);
  const Figures f = simulator.Run();
  std::cout << "league simulator: " << boards << " boards, " << f.days << " days, " << f.packets
            << " packets (" << f.delivered << " delivered, " << f.losses << " lost, " << f.repeats
            << " repeated, " << f.replays << " replayed, " << f.damaged << " damaged, "
            << f.misrouted << " misrouted), " << f.applied << " applied, " << f.reportsTaken
            << " reports taken, " << f.setAside << " set aside, " << f.downDays
            << " board-days down, " << f.trades << " trades, " << f.failedPurchases
            << " failed purchases, " << f.folds << " folds, " << f.splits << " splits, "
            << f.upToDateChecks << " price checks, " << f.tradeChecks << " checks of the trades told, "
            << f.kills << " kills (" << f.killsLeavingOld << " before the commit point), " << f.leaves
            << " leaves, " << f.rejoins << " joins again, " << f.cheats << " cheating reports ("
            << f.cheatsRefused << " set aside by the host's check, " << f.clamped
            << " rises clamped, " << f.rankedOut << " players kept out of a ranking), "
            << f.twinChecks << " allotments checked against the twin, " << f.violations
            << " violations\n";
  EXPECT_EQ(f.violations, 0);
  EXPECT_GT(f.cheatsRefused, 0);
  EXPECT_GT(f.clamped, 0);
  EXPECT_GT(f.rankedOut, 0);
  EXPECT_GT(f.applied, 0);
  EXPECT_GT(f.trades, 0);
  EXPECT_GT(f.setAside, 0);
  EXPECT_GT(f.kills, f.killsLeavingOld);
  EXPECT_GT(f.killsLeavingOld, 0);
  EXPECT_GT(f.rejoins, 0);
}

}  // namespace
