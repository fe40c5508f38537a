// What the host's league day costs for a league of 50 boards of 100
// players: every stored report checked, the market day, the allotments,
// 50 market packets signed and written as one change. The sizes of a full
// board report and of a market packet are shown beside it.
//
// And what the host's `league receive` costs, of one report from each of
// 50, 100 and 255 boards of 100 players, each board's last report stored:
// the cpu time (user and system, from wait4) of the whole tool, the median
// of TRADEWYN_BENCH_RUNS runs (5), each run in turn with `cat` of the same
// reports, the yardstick of reading them once. TRADEWYN_BENCH_BEFORE names
// another build of tradewyn-sysop, run in turn with them on the same
// folder. The folder is in TMPDIR (/dev/shm for tmpfs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "league/host.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "tests/support/commit_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kBoards = 50;
constexpr int kPlayers = 100;
constexpr const char* kLeague = "Bench League";

// Binary mode keeps the bytes as they are, so a snapshot can be written back exactly and its size
// is the file's. An empty or unreadable file gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A full report of `board`, made on its market packet `applied` of
// league day `day`; its held line is what its players hold.
league::BoardReport FullReport(int board, std::int64_t sequence, std::int64_t day,
                               std::int64_t applied) {
  league::BoardReport report;
  report.header = {league::PacketKind::kBoardReport, kLeague, board, 0, day, sequence};
  report.appliedDay = day;
  report.appliedSequence = applied;
  for (int p = 0; p < kPlayers; ++p) {
    league::ReportedPlayer player;
    player.playerName = "Player Number" + std::to_string(p) + " Of Board" + std::to_string(board);
    player.cash = "123456.78";
    player.lastCallDate = "01-05-2027";
    for (int s = 0; s < data::kStockCount; ++s) {
      player.holdings[s] = std::to_string(p % 7);
      report.sharesHeld[s] += p % 7;
    }
    player.netWorth = 100000.0f + static_cast<float>(board * kPlayers + p);
    report.players.push_back(player);
  }
  report.priceRises[3] = 0.1;
  return report;
}

// A league folder of `boards` members in the working directory, its
// first league day run (packet b to board b); their keys.
std::vector<league::KeyPair> MakeLeague(int boards) {
  const fs::path world = fs::path(TRADEWYN_SOURCE_DIR) / "world";
  for (const char* file : {data::kDayFile, data::kNewsFile}) fs::copy_file(world / file, file);
  data::StockTable stocks = data::ReadStockFile(world / data::kStockFile);
  for (data::Stock& stock : stocks) stock.sharesIssued = "1000000";
  testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
  testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(data::PlayerTable{}));
  for (const char* sub : {league::kSentFolder, league::kReportsFolder, league::kBadFolder})
    fs::create_directory(sub);
  const league::KeyPair host = league::MakeKeyPair();
  league::WriteSecretKeyFile(league::kHostKeyFile, host.secretKey);
  std::vector<league::Member> members;
  std::vector<league::KeyPair> keys;
  for (int b = 1; b <= boards; ++b) {
    keys.push_back(league::MakeKeyPair());
    members.push_back({b, "Board " + std::to_string(b), "1:1/" + std::to_string(b),
                       keys.back().publicKey});
  }
  std::ofstream(league::kHostFile) << league::HostStateText({kLeague, 0, 0, "", 0});
  std::ofstream(league::kMembersFile) << league::MembersText(members);
  std::ofstream(league::kAllotmentsFile) << "";
  std::ofstream(league::kEventsFile) << "";
  testing_support::TestGame t;
  t.clock.date = "01-01-2027";
  league::LeagueDay(t.game, 1);
  return keys;
}

// Takes the texts in as one change, as a night's receive does.
void TakeAll(const std::vector<std::string>& texts) {
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& change) {
    league::ReportIntake intake(folder, change);
    for (const std::string& text : texts) intake.Take(text);
    intake.Finish();
    return true;
  });
}

void HostLeagueDay(benchmark::State& state) {
  testing_support::TempDir dir;
  const std::vector<league::KeyPair> keys = MakeLeague(kBoards);  // packets 1 to 50
  std::size_t report_bytes = 0;
  std::vector<std::string> reports;
  for (int b = 1; b <= kBoards; ++b) {
    reports.push_back(league::BoardReportText(FullReport(b, 1, 1, b), keys[b - 1].secretKey));
    report_bytes = std::max(report_bytes, reports.back().size());
  }
  TakeAll(reports);
  std::vector<std::pair<std::string, std::string>> snapshot;
  for (const char* file : {league::kHostFile, league::kAllotmentsFile, league::kEventsFile,
                           data::kStockFile, data::kDayFile})
    snapshot.emplace_back(file, ReadAll(file));

  std::size_t packet_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& [file, text] : snapshot) std::ofstream(file, std::ios::binary) << text;
    testing_support::TestGame day;
    day.clock.date = "01-02-2027";
    state.ResumeTiming();
    const auto result = league::LeagueDay(day.game, 2);
    if (!result || result->packets.size() != kBoards) {
      state.SkipWithError("the league day did not run");
      break;
    }
    packet_bytes = ReadAll(result->packets.back()).size();
  }
  state.counters["report_bytes"] = static_cast<double>(report_bytes);
  state.counters["market_packet_bytes"] = static_cast<double>(packet_bytes);
}
BENCHMARK(HostLeagueDay)->Unit(benchmark::kMillisecond);

int Runs() {
  const char* n = std::getenv("TRADEWYN_BENCH_RUNS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 5;
}

// The cpu seconds (user and system) of argv run to its end, its output
// to `out`; a negative figure when it did not exit 0.
double CpuOf(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  rusage usage{};
  if (failed != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The host's receive of one report from each of state.range(0) boards,
// each having taken one on the day before.
void HostReceive(benchmark::State& state) {
  const int boards = static_cast<int>(state.range(0));
  testing_support::TempDir dir;
  fs::create_directory("league");
  fs::current_path("league");
  const std::vector<league::KeyPair> keys = MakeLeague(boards);
  std::vector<std::string> stored;
  for (int b = 1; b <= boards; ++b)
    stored.push_back(league::BoardReportText(FullReport(b, 1, 1, b), keys[b - 1].secretKey));
  TakeAll(stored);
  testing_support::TestGame t;
  t.clock.date = "01-02-2027";
  league::LeagueDay(t.game, 2);  // packets boards + b
  fs::current_path("..");
  fs::create_directory("in");
  std::vector<std::string> cat = {"/bin/cat"};
  for (int b = 1; b <= boards; ++b) {
    const league::BoardReport report = FullReport(b, 2, 2, boards + b);
    const std::string path = "in/" + league::PacketFileName(report.header);
    std::ofstream(path, std::ios::binary)
        << league::BoardReportText(report, keys[b - 1].secretKey);
    cat.push_back((dir.path() / "kept" / path).string());
  }
  fs::create_directory("kept");
  for (const char* folder : {"league", "in"})
    fs::copy(folder, fs::path("kept") / folder, fs::copy_options::recursive);
  const auto restore = [] {
    for (const char* folder : {"league", "in"}) {
      fs::remove_all(folder);
      fs::copy(fs::path("kept") / folder, folder, fs::copy_options::recursive);
    }
  };
  const auto receive = [&](const std::string& tool) {
    restore();
    return CpuOf({tool, "-w", (dir.path() / "league").string(), "league", "receive",
                  (dir.path() / "in").string()},
                 (dir.path() / "out.txt").string());
  };
  const char* before = std::getenv("TRADEWYN_BENCH_BEFORE");
  std::vector<double> now, then, yardstick;
  for (auto _ : state) {
    for (int run = 0; run < Runs(); ++run) {
      now.push_back(receive(TRADEWYN_SYSOP));
      std::ifstream out(dir.path() / "out.txt");
      const std::string said{std::istreambuf_iterator<char>(out), {}};
      if (now.back() < 0 ||
          said.find("took " + std::to_string(boards) + " board reports; set aside 0") ==
              std::string::npos) {
        state.SkipWithError(("the receive did not take every report: " + said).c_str());
        return;
      }
      yardstick.push_back(CpuOf(cat, "/dev/null"));
      if (before && *before) then.push_back(receive(before));
    }
  }
  state.counters["receive_cpu_ms"] = Median(now) * 1000;
  state.counters["cat_cpu_ms"] = Median(yardstick) * 1000;
  state.counters["per_board_us"] = Median(now) * 1e6 / boards;
  if (!then.empty()) state.counters["before_cpu_ms"] = Median(then) * 1000;
}
BENCHMARK(HostReceive)->Arg(50)->Arg(100)->Arg(255)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
