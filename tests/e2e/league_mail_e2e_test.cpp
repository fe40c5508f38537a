// A league of three boards over real binkd: the host (with its own board,
// fed directly) and two members, each board with its own binkd on its own
// loopback port, node lines and session passwords. Members send their
// reports, binkd polls, the host's league day runs, the market packets
// travel back and are applied (one member by binkd's exec hook, as the
// sysop's guide shows it); callers on each board; the same prices everywhere
// after each day. Then the faults: a member's binkd down for a day, a wrong
// session password, a packet replayed into an inbound, a flow file written
// while binkd sends. Every binkd is started and stopped by its pid and each
// poll is bounded; without binkd the tests are skipped.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "data/data_files.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSysop = TRADEWYN_SYSOP;
constexpr auto kPollLimit = 10s;  // a poll on loopback takes well under a second

std::string Binkd() {
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  path += ":/usr/sbin:/usr/local/sbin";
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find(':', at), path.size());
    const fs::path candidate = fs::path(path.substr(at, end - at)) / "binkd";
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    at = end + 1;
  }
  return {};
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free loopback port");
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Starts a program with this test's own environment (no faked clock),
// its output appended to `log`.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The exit status, or -1 when it had to be killed after `limit`.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string KeyIn(const std::string& text) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(text, match, std::regex("[0-9a-f]{64}"))) << text;
  return match.str();
}

// One board's binkd: its folders, its config and its server.
struct Mailer {
  fs::path dir;
  std::string address;
  int port = 0;
  pid_t server = -1;

  fs::path Out() const { return dir / "out"; }
  fs::path In() const { return dir / "in"; }
  fs::path Config() const { return dir / "binkd.cfg"; }

  void Make(const fs::path& folder, const std::string& ftn) {
    dir = folder;
    address = ftn;
    port = FreePort();
    for (const char* sub : {"out", "in", "in-unsecure", "tmp"}) fs::create_directories(dir / sub);
  }
  // The config, with a node line for each link (address, port, password)
  // and `extra` lines.
  void Configure(const std::vector<std::tuple<std::string, int, std::string>>& links,
                 const std::string& extra = "") const {
    std::string text = "domain fidonet " + Out().string() + " 1\n" + "address " + address +
                       "@fidonet\nsysname \"" + address + "\"\nsysop \"test\"\n" +
                       "location \"loopback\"\nnodeinfo 115200,TCP,BINKP\n" +
                       "iport " + std::to_string(port) + "\nlisten 127.0.0.1\n" +
                       "bindaddr 127.0.0.1\ninbound " + In().string() + "\n" +
                       "inbound-nonsecure " + (dir / "in-unsecure").string() + "\n" +
                       "temp-inbound " + (dir / "tmp").string() + "\n" +
                       "pid-file " + (dir / "binkd.pid").string() + "\n" +
                       "log " + (dir / "binkd.log").string() + "\nloglevel 4\n";
    for (const auto& [node, node_port, password] : links)
      text += "node " + node + " 127.0.0.1:" + std::to_string(node_port) + " " + password + "\n";
    Write(Config(), text + extra);
  }
  bool Start() {
    server = Spawn({Binkd(), "-q", "-s", Config()}, dir / "console.log");
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms))
      if (Accepts(port)) return true;
    return false;
  }
  void Stop() {
    if (server <= 0) return;
    ::kill(server, SIGTERM);
    if (Reap(server, 5s) < 0) ADD_FAILURE() << address << ": binkd had to be killed";
    server = -1;
  }
  // One poll of `node` (binkd -p -P): true when it ended in time.
  bool Poll(const std::string& node) const {
    const pid_t pid = Spawn({Binkd(), "-q", "-p", "-P", node, Config()}, dir / "console.log");
    return Reap(pid, kPollLimit) >= 0;
  }
  ~Mailer() { Stop(); }
};

// A folder of the test's own, removed with everything in it.
struct TempRoot {
  fs::path path;
  TempRoot() {
    std::string name = (fs::temp_directory_path() / "twy-mail-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path = name;
  }
  ~TempRoot() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

// A board: its game folder, its number and its mailer.
struct Board {
  std::unique_ptr<e2e::WorldCopy> game = std::make_unique<e2e::WorldCopy>("small");
  int number = 0;
  Mailer mail;
  fs::path Path() const { return game->path(); }
};

struct LeagueOverBinkd : ::testing::Test {
  void SetUp() override {
    if (Binkd().empty()) GTEST_SKIP() << "binkd is not installed (apt-get install binkd); the "
                                         "league over binkd is not tested";
    mail_root = root.path / "mailers";
    league = root.path / "league";
    host.number = 1;
    a.number = 2;
    b.number = 3;
    host.mail.Make(mail_root / "host", "1:1/1");
    a.mail.Make(mail_root / "a", "1:1/2");
    b.mail.Make(mail_root / "b", "1:1/3");

    // The league and its host.ini; each board joins and the host adds it.
    const std::string made = Tool(host.Path(), {"league", "create", "Loop League", "--into",
                                                league.string(), "--from",
                                                e2e::WorldSource("small").string()});
    const std::string host_key = KeyIn(made);
    Write(league / "host.ini", "inbound = " + host.mail.In().string() + "\noutbound = " +
                                   host.mail.Out().string() + "\nboard = 1\n");
    const std::map<int, std::vector<std::string>> join_options = {
        {1, {"--inbound", (league / "local/in").string(), "--spool",
             (league / "local/out").string()}},
        {2, {"--inbound", a.mail.In().string(), "--outbound", a.mail.Out().string()}},
        {3, {"--inbound", b.mail.In().string(), "--outbound", b.mail.Out().string()}}};
    for (Board* board : Boards()) {
      std::vector<std::string> join = {"league", "join", "Loop League",
                                       std::to_string(board->number), "1:1/1", host_key};
      for (const std::string& option : join_options.at(board->number)) join.push_back(option);
      const std::string key = KeyIn(Tool(board->Path(), join));
      Tool(league, {"league", "add-board", std::to_string(board->number),
                    "Board " + std::to_string(board->number), board->mail.address, key});
    }

    // binkd: the host links both members, each member the host; member A
    // applies the market as it lands (the guide's exec line).
    host.mail.Configure({{"1:1/2", a.mail.port, "pass-a"}, {"1:1/3", b.mail.port, "pass-b"}});
    a.mail.Configure({{"1:1/1", host.mail.port, "pass-a"}}, HookLine(a));
    b.mail.Configure({{"1:1/1", host.mail.port, "pass-b"}});
    for (Board* board : Boards()) ASSERT_TRUE(board->mail.Start()) << board->mail.address;
  }

  static std::string HookLine(const Board& board) {
    const std::string tool = std::string(kSysop) + " -w " + board.Path().string();
    return "exec \"/bin/sh -c \\\"" + tool + " league receive && " + tool +
           " league send\\\"\" *.twy\n";
  }

  std::vector<Board*> Boards() { return {&host, &a, &b}; }

  // The tool at `date` in `folder`; its standard output. Fails the test
  // when it does not end with status 0.
  std::string Tool(const fs::path& folder, std::vector<std::string> args,
                   const std::string& date = "2027-01-05 00:05:00",
                   std::optional<std::uint32_t> seed = std::nullopt, int expected = 0) {
    args.insert(args.begin(), {"-w", folder.string()});
    e2e::Run run;
    run.program = kSysop;
    run.args = args;
    run.dir = folder;
    run.date = date;
    if (seed) run.random_bytes = e2e::SeedBytes(*seed);
    const e2e::Result result = e2e::RunPiped(run, "");
    EXPECT_EQ(result.status, expected) << args[2] << " " << (args.size() > 3 ? args[3] : "")
                                       << "\n"
                                << result.output << result.errors;
    return result.output;
  }

  // A caller on the board: logs on and quits.
  void Call(const Board& board, const std::string& date) {
    e2e::Run run;
    run.args = {"-l", "Alice Smith", "--utf8"};
    run.dir = board.Path();
    run.date = date;
    const e2e::Result result = e2e::RunPiped(run, "\n\n\n\n\n\nx\n");
    EXPECT_FALSE(result.timed_out) << result.output;
    EXPECT_EQ(result.status, 0) << result.errors;
  }

  // The applied league day, from the board's status.
  std::string Applied(const Board& board) {
    std::smatch match;
    const std::string status = Tool(board.Path(), {"league", "status"});
    return std::regex_search(status, match, std::regex("market packet of league day ([0-9]+)"))
               ? match[1].str()
               : "none";
  }

  // Waits for binkd's exec hook on `board` to have applied league day `day`.
  bool AppliedByHook(const Board& board, int day) {
    for (auto end = std::chrono::steady_clock::now() + kPollLimit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
      if (Names(board.mail.In()).empty() && Applied(board) == std::to_string(day)) return true;
    return false;
  }

  static std::vector<std::string> Prices(const fs::path& folder) {
    std::vector<std::string> prices;
    for (const data::Stock& stock : data::ReadStockFile(folder / data::kStockFile))
      prices.push_back(stock.stockCode + " " + stock.price);
    return prices;
  }

  void ExpectSamePrices(const std::set<int>& behind = {}) {
    const std::vector<std::string> league_prices = Prices(league);
    for (Board* board : Boards())
      if (!behind.count(board->number)) {
        EXPECT_EQ(Prices(board->Path()), league_prices) << "board " << board->number;
      }
    // No stock has more shares held on the boards together than issued.
    const data::StockTable issued = data::ReadStockFile(league / data::kStockFile);
    for (int s = 0; s < data::kStockCount; ++s) {
      double held = 0;
      for (Board* board : Boards())
        held += std::stod(data::ReadStockFile(board->Path() / data::kStockFile)[s].sharesHeld);
      EXPECT_LE(held, std::stod(issued[s].sharesIssued)) << issued[s].stockCode;
    }
  }

  // One league day at `date`; the boards in `down` are off the air all day.
  // `late`: the league day finds a board late (it exits with 1).
  void Day(int day, const std::string& date, const std::set<int>& down = {}, bool late = false) {
    SCOPED_TRACE("league day " + std::to_string(day));
    for (Board* board : Boards())
      if (!down.count(board->number)) Call(*board, date);
    // The boards' reports (from the second day: a board reports once it has
    // a market), the host's own straight to the league folder, the members'
    // into their outbounds; each member calls the host.
    for (Board* board : Boards())
      if (day > 1 && !down.count(board->number)) Tool(board->Path(), {"league", "send"}, date);
    for (Board* member : {&a, &b})
      if (!down.count(member->number)) {
        ASSERT_TRUE(member->mail.Poll("1:1/1"));
      }
    Tool(league, {"league", "receive"}, date);
    Tool(league, {"league", "day"}, date, 300, late ? 1 : 0);  // the day's seed fixed for the test
    Tool(league, {"league", "send"}, date);
    for (const std::string& name : Names(league / "spool"))
      if (!saved.count(name)) saved[name] = Read(league / "spool" / name);
    // The host calls each member (a member that is down is not there).
    for (Board* member : {&a, &b}) ASSERT_TRUE(host.mail.Poll(member->mail.address));
    if (!down.count(a.number)) {
      EXPECT_TRUE(AppliedByHook(a, day)) << Read(a.Path() / "twy.log");
    }
    for (Board* board : {&host, &b}) {
      if (down.count(board->number)) continue;
      Tool(board->Path(), {"league", "receive"}, date);
      Tool(board->Path(), {"league", "send"}, date);
    }
    ExpectSamePrices(down);
    for (Board* board : Boards())
      if (!down.count(board->number)) Call(*board, date);
    ExpectSamePrices(down);
  }

  TempRoot root;
  Board host, a, b;
  fs::path mail_root, league;
  std::map<std::string, std::string> saved;  // every market packet sent, by name
};

}  // namespace

TEST_F(LeagueOverBinkd, ThreeDaysLeaveTheSamePricesOnEveryBoard) {
  Day(1, "2027-01-05 00:05:00");
  Day(2, "2027-01-06 00:05:00");
  Day(3, "2027-01-07 00:05:00");
  // The reports made at once after the last packets reach the host.
  for (Board* member : {&a, &b}) ASSERT_TRUE(member->mail.Poll("1:1/1"));
  Tool(league, {"league", "receive"}, "2027-01-07 00:10:00");
  // Every packet went: the spools and outbounds are empty, no flag is left.
  EXPECT_EQ(Names(league / "spool"), std::vector<std::string>{});
  for (Board* board : Boards()) {
    EXPECT_EQ(Names(board->mail.Out()), std::vector<std::string>{}) << board->number;
    EXPECT_EQ(Names(board->Path() / "league" / "bad"), std::vector<std::string>{});
  }
  EXPECT_EQ(Names(league / "bad"), std::vector<std::string>{});
  const std::string status = Tool(league, {"league", "status"}, "2027-01-07 00:10:00");
  EXPECT_NE(status.find("0 boards late"), std::string::npos) << status;
  EXPECT_NE(status.find("waiting in the outbound: 0 packets"), std::string::npos) << status;
  EXPECT_NE(status.find("board 2 (Board 2): last went 2027-01-07"), std::string::npos) << status;
  EXPECT_NE(Tool(a.Path(), {"league", "status"}).find("last market packet came"),
            std::string::npos);
}

TEST_F(LeagueOverBinkd, AMemberDownForADayIsLateThenCatchesUp) {
  Day(1, "2027-01-05 00:05:00");
  b.mail.Stop();
  // Its report of day 1's packet was still in its outbound: the host has
  // none that confirms it, and the league day says so.
  Day(2, "2027-01-06 00:05:00", {3}, true);
  EXPECT_EQ(Applied(b), "1");
  const std::string status = Tool(league, {"league", "status"}, "2027-01-06 00:10:00");
  EXPECT_NE(status.find("(1:1/3): no report yet; late: has not confirmed the packet of league "
                        "day 1"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("\n1 board late\n"), std::string::npos) << status;
  EXPECT_NE(status.find("waiting in the outbound: 1 packet m03"), std::string::npos) << status;
  ASSERT_TRUE(b.mail.Start());
  // Back, it reports day 1's market applied before it gets day 2's.
  Day(3, "2027-01-07 00:05:00", {}, true);
  EXPECT_EQ(Applied(b), "3");
}

TEST_F(LeagueOverBinkd, AWrongSessionPasswordCarriesNothing) {
  Day(1, "2027-01-05 00:05:00");
  a.mail.Configure({{"1:1/1", host.mail.port, "not-the-password"}});
  Tool(a.Path(), {"league", "send"}, "2027-01-06 00:05:00");
  const std::vector<std::string> waiting = Names(a.Path() / "league");
  ASSERT_TRUE(a.mail.Poll("1:1/1"));
  EXPECT_EQ(Names(host.mail.In()), std::vector<std::string>{});
  EXPECT_EQ(Names(host.mail.dir / "in-unsecure"), std::vector<std::string>{});
  EXPECT_EQ(Names(a.Path() / "league"), waiting);
  EXPECT_FALSE(Names(a.mail.Out()).empty());  // still named for the next session

  a.mail.Configure({{"1:1/1", host.mail.port, "pass-a"}}, HookLine(a));
  ASSERT_TRUE(a.mail.Poll("1:1/1"));
  EXPECT_EQ(Names(host.mail.In()).size(), 2u);  // the report at once after day 1, and this one
  const std::string taken = Tool(league, {"league", "receive"}, "2027-01-06 00:05:00");
  // Those two, and the host's own board's from its folder.
  EXPECT_NE(taken.find("took 3 board reports; set aside 0"), std::string::npos) << taken;
}

TEST_F(LeagueOverBinkd, APacketReplayedIntoAnInboundIsSetAside) {
  Day(1, "2027-01-05 00:05:00");
  Day(2, "2027-01-06 00:05:00");
  const std::vector<std::string> prices = Prices(a.Path());
  // Day 1's packet for board 2 comes again, through the host's mailer.
  std::string old_name;
  for (const auto& [name, text] : saved)
    if (name.starts_with("m02") && (old_name.empty() || name < old_name)) old_name = name;
  ASSERT_FALSE(old_name.empty());
  const fs::path copy = host.mail.dir / old_name;
  Write(copy, saved.at(old_name));
  Write(host.mail.Out() / "00010002.flo", "^" + copy.string() + "\n");
  ASSERT_TRUE(host.mail.Poll("1:1/2"));
  for (auto end = std::chrono::steady_clock::now() + kPollLimit;
       std::chrono::steady_clock::now() < end && !Names(a.mail.In()).empty();)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(300ms);  // the hook's send after its receive
  EXPECT_EQ(Names(a.Path() / "league" / "bad"),
            (std::vector<std::string>{old_name, old_name + ".why"}));
  EXPECT_NE(Read(a.Path() / "league" / "bad" / (old_name + ".why")).find("no newer than packet"),
            std::string::npos);
  EXPECT_EQ(Prices(a.Path()), prices);
  EXPECT_EQ(Applied(a), "2");
}

TEST_F(LeagueOverBinkd, AFlowFileBeingWrittenIsLeftWhileBinkdSends) {
  Day(1, "2027-01-05 00:05:00");
  ASSERT_TRUE(a.mail.Poll("1:1/1"));  // the report made at once after day 1
  Tool(league, {"league", "receive"}, "2027-01-05 00:10:00");

  // Another program holds the busy flag and has written half a line.
  Tool(a.Path(), {"league", "send"}, "2027-01-06 00:05:00");
  const fs::path flow = a.mail.Out() / "00010001.flo";
  const fs::path busy = a.mail.Out() / "00010001.bsy";
  const fs::path note = a.mail.dir / "note.txt";
  Write(note, "for the host's sysop\n");
  Write(busy, std::to_string(::getpid()) + "\n");
  { std::ofstream(flow, std::ios::app) << "^" << a.mail.dir.string(); }
  ASSERT_TRUE(a.mail.Poll("1:1/1"));
  EXPECT_EQ(Names(host.mail.In()), std::vector<std::string>{});  // binkd left the node alone
  EXPECT_TRUE(fs::exists(busy));
  { std::ofstream(flow, std::ios::app) << "/note.txt\n"; }
  fs::remove(busy);
  ASSERT_TRUE(a.mail.Poll("1:1/1"));
  const std::vector<std::string> arrived = Names(host.mail.In());
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[0], "note.txt");
  EXPECT_NE(Tool(league, {"league", "receive"}, "2027-01-06 00:05:00")
                .find("took 1 board report; set aside 0"),
            std::string::npos);
  EXPECT_EQ(Names(host.mail.In()), std::vector<std::string>{"note.txt"});  // not the game's

  // league send (real time) while binkd is in a session: no line is lost.
  const int rounds = 5;
  for (int i = 0; i < rounds; ++i) {
    const pid_t poll = Spawn({Binkd(), "-q", "-p", "-P", "1:1/1", a.mail.Config().string()},
                             a.mail.dir / "console.log");
    const pid_t send = Spawn({kSysop, "-w", a.Path().string(), "league", "send"},
                             a.mail.dir / "sends.log");
    EXPECT_EQ(Reap(send, kPollLimit), 0) << Read(a.mail.dir / "sends.log");
    EXPECT_GE(Reap(poll, kPollLimit), 0);
  }
  ASSERT_TRUE(a.mail.Poll("1:1/1"));
  EXPECT_EQ(Names(a.Path() / "league").size(), 1u);  // mail.dat alone: every report went
  EXPECT_FALSE(fs::exists(busy));
  EXPECT_NE(Tool(league, {"league", "receive"}, "2027-01-06 00:05:00")
                .find("took " + std::to_string(rounds) + " board reports; set aside 0"),
            std::string::npos);
}
