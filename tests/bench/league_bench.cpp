// What the host's league day costs for a league of 50 boards of 100
// players: every stored report checked, the market day, the allotments,
// 50 market packets signed and written as one change. The sizes of a full
// board report and of a market packet are shown beside it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/data_files.h"
#include "league/host.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "tests/support/commit_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBoards = 50;
constexpr int kPlayers = 100;
constexpr const char* kLeague = "Bench League";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

league::BoardReport FullReport(int board, std::int64_t sequence) {
  league::BoardReport report;
  report.header = {league::PacketKind::kBoardReport, kLeague, board, 0, 1, 1};
  report.appliedDay = 1;
  report.appliedSequence = sequence;
  for (int p = 0; p < kPlayers; ++p) {
    league::ReportedPlayer player;
    player.playerName = "Player Number" + std::to_string(p) + " Of Board" + std::to_string(board);
    player.cash = "123456.78";
    player.lastCallDate = "01-05-2027";
    for (int s = 0; s < data::kStockCount; ++s) player.holdings[s] = std::to_string(p % 7);
    player.netWorth = 100000.0f + static_cast<float>(board * kPlayers + p);
    report.players.push_back(player);
  }
  for (int s = 0; s < data::kStockCount; ++s) report.sharesHeld[s] = 3 * kPlayers;
  report.priceRises[3] = 0.1;
  return report;
}

void HostLeagueDay(benchmark::State& state) {
  testing_support::TempDir dir;
  const fs::path world = fs::path(TRADEWYN_SOURCE_DIR) / "world";
  for (const char* file : {data::kDayFile, data::kNewsFile}) fs::copy_file(world / file, file);
  data::StockTable stocks = data::ReadStockFile(world / data::kStockFile);
  for (data::Stock& stock : stocks) stock.sharesIssued = "1000000";
  testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
  testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(data::PlayerTable{}));
  for (const char* sub : {league::kSentFolder, league::kReportsFolder}) fs::create_directory(sub);
  const league::KeyPair host = league::MakeKeyPair();
  league::WriteSecretKeyFile(league::kHostKeyFile, host.secretKey);
  std::vector<league::Member> members;
  std::vector<league::KeyPair> keys;
  for (int b = 1; b <= kBoards; ++b) {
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
  const auto first = league::LeagueDay(t.game, 1);  // packets 1 to 50, one a board
  std::size_t report_bytes = 0;
  for (int b = 1; b <= kBoards; ++b) {
    const std::string text = league::BoardReportText(FullReport(b, b), keys[b - 1].secretKey);
    report_bytes = std::max(report_bytes, text.size());
    league::TakeReport(text);
  }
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
  (void)first;
}
BENCHMARK(HostLeagueDay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
