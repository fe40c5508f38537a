// Several nodes on one world at once. Callers trade at the same instant, and
// afterwards every order a caller saw accepted is in the files exactly once
// and every refused one nowhere; callers arriving together on a new date get
// one market day between them.
//
// The short version runs in CI. TRADEWYN_LONG_TESTS=1 runs a few hundred
// calls and prints the figures (callers, trades, refusals, lock waits).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/harness.h"
#include "tests/support/long_tests.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStocks = 15;
constexpr const char* kToday = "2027-01-05 10:00:00";  // frozen: every call sees one date
constexpr const char* kTodayText = "01-05-2027";

using testing_support::LongTests;

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// ---------------------------------------------------------------------------
// Running nodes: one process per node, each running its calls one after
// another; all nodes wait at a gate and start together.

struct Call {
  std::string program;
  std::string name;
  std::string keys;
};

struct CallResult {
  e2e::Result result;
  double ms = 0;  // wall time of the call
};

void RunNode(const fs::path& world, const std::vector<Call>& calls, const fs::path& out, int node) {
  for (std::size_t c = 0; c < calls.size(); ++c) {
    e2e::Run run;
    run.program = calls[c].program;
    run.args = {"-l", calls[c].name, "--ascii"};
    run.dir = world;
    run.date = kToday;
    run.limit = std::chrono::seconds(60);
    const auto start = Clock::now();
    const e2e::Result result = e2e::RunPiped(run, calls[c].keys);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const std::string stem = "n" + std::to_string(node) + "c" + std::to_string(c);
    std::ofstream(out / (stem + ".out"), std::ios::binary) << result.output;
    std::ofstream(out / (stem + ".err"), std::ios::binary) << result.errors;
    std::ofstream(out / (stem + ".meta")) << result.status << " " << result.timed_out << " " << ms;
  }
}

std::vector<std::vector<CallResult>> RunNodes(const fs::path& world,
                                              const std::vector<std::vector<Call>>& nodes) {
  const testing_support::TempDir out;
  int gate[2];
  if (pipe(gate) != 0) throw std::runtime_error("pipe failed");
  std::vector<pid_t> pids;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      RunNode(world, nodes[n], out.path(), static_cast<int>(n));
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);

  std::vector<std::vector<CallResult>> results(nodes.size());
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    for (std::size_t c = 0; c < nodes[n].size(); ++c) {
      const std::string stem = "n" + std::to_string(n) + "c" + std::to_string(c);
      CallResult call;
      call.result.output = e2e::ReadFile(out.path() / (stem + ".out"));
      call.result.errors = e2e::ReadFile(out.path() / (stem + ".err"));
      std::ifstream meta(out.path() / (stem + ".meta"));
      if (!(meta >> call.result.status >> call.result.timed_out >> call.ms))
        call.result.status = -1;
      results[n].push_back(std::move(call));
    }
  }
  return results;
}

// ---------------------------------------------------------------------------
// The orders of a call and what its screen said about each.

struct Order {
  bool buy = true;
  int stock = 1;
  int quantity = 1;
};

enum class Outcome { kMissing, kDone, kNoShares, kNoMoney };

struct SeenOrder {
  Outcome outcome = Outcome::kMissing;
  double amount = 0;  // the cost or the proceeds shown
};

struct SeenDividend {
  std::string company;
  int cents = 0;  // per share
  bool paid = false;
  double pay_shown = 0;
};

struct SeenCall {
  std::vector<SeenOrder> orders;
  std::vector<SeenDividend> dividends;
  std::string problem;  // when the screen cannot be read as the script
};

constexpr const char* kBuyPrompt = "Purchase which stock [N for none]? ";
constexpr const char* kSellPrompt = "Sell which stock [N for none]? ";
constexpr const char* kDone = "Transaction completed...";
constexpr const char* kNoShares =
    "Sorry...there are not enough stock available for that transaction...";
constexpr const char* kNoMoney = "You don't have that kind of money";

// The amount after `label` up to the line end: "$1 234.56" reads 1234.56.
std::optional<double> AmountAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  std::string digits;
  for (std::size_t i = at + label.size(); i < text.size() && text[i] != '\r' && text[i] != '\n';
       ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == '-')
      digits += text[i];
  if (digits.empty()) return std::nullopt;
  return std::stod(digits);
}

SeenCall ReadCall(const std::string& output, const std::vector<Order>& orders) {
  SeenCall seen;
  std::vector<std::size_t> prompts;
  for (const char* prompt : {kBuyPrompt, kSellPrompt})
    for (auto at = output.find(prompt); at != std::string::npos; at = output.find(prompt, at + 1))
      prompts.push_back(at);
  std::sort(prompts.begin(), prompts.end());
  if (prompts.size() != orders.size()) {
    seen.problem = "the screen shows " + std::to_string(prompts.size()) + " order prompts for " +
                   std::to_string(orders.size()) + " orders";
    return seen;
  }
  // Dividends come at logon, before the first order.
  const std::string logon = output.substr(0, prompts.empty() ? output.size() : prompts[0]);
  for (auto at = logon.find(" reports dividends of "); at != std::string::npos;
       at = logon.find(" reports dividends of ", at + 1)) {
    SeenDividend dividend;
    const auto line_start = logon.rfind('\n', at);
    dividend.company = logon.substr(line_start + 1, at - line_start - 1);
    dividend.cents = static_cast<int>(
        std::lround(AmountAfter(logon.substr(at), " reports dividends of ").value_or(0) * 100));
    const std::string after = logon.substr(at);
    if (const auto pay = AmountAfter(after, "This amounts to a paycheque to you of $")) {
      dividend.paid = true;
      dividend.pay_shown = *pay;
    }
    seen.dividends.push_back(dividend);
  }
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const std::size_t end = i + 1 < prompts.size() ? prompts[i + 1] : output.size();
    const std::string part = output.substr(prompts[i], end - prompts[i]);
    SeenOrder order;
    const bool is_buy = part.rfind(kBuyPrompt, 0) == 0;
    if (is_buy != orders[i].buy) {
      seen.problem = "order " + std::to_string(i) + " reached the wrong prompt";
      return seen;
    }
    const char* label = is_buy ? "The cost would be...$" : "The proceeds would be...$";
    if (part.find(kNoShares) != std::string::npos) {
      order.outcome = Outcome::kNoShares;
    } else if (part.find(kNoMoney) != std::string::npos) {
      order.outcome = Outcome::kNoMoney;
    } else if (part.find(kDone) != std::string::npos) {
      order.outcome = Outcome::kDone;
    }
    if (order.outcome == Outcome::kDone || order.outcome == Outcome::kNoMoney) {
      const auto amount = AmountAfter(part, label);
      if (!amount) order.outcome = Outcome::kMissing;
      order.amount = amount.value_or(0);
    }
    seen.orders.push_back(order);
  }
  return seen;
}

// ---------------------------------------------------------------------------
// The game's arithmetic, done again from the quantities and the prices: a
// purchase costs quantity x price taken at single precision, plus 5% at
// single precision; a failed purchase raises the price by the
// single-precision 0.1; cash is the number text of a double sum. The
// roundings are modelled with the C library, not the game's number code: a
// number text keeps 7 significant digits of a single-precision value, 16 of
// a double, rounded to nearest, and reads back as the nearest double.

constexpr float kCommission = 0.05f;

double KeptDigits(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  return std::strtod(text, nullptr);
}

// The value of a double once stored as number text.
double Stored(double value) { return KeptDigits(value, 16); }

// The value of a number the game wrote: plain decimal text, perhaps with a
// leading blank or an exponent.
double Read(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string Text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

struct StockBook {
  std::string name;
  double issued = 0;
  double held = 0;
  std::vector<double> prices;  // the price after 0, 1, 2... failed purchases
  int rises = 0;               // failed purchases seen on every screen

  double PriceAfter(int n) {
    while (static_cast<int>(prices.size()) <= n)
      prices.push_back(Stored(prices.back() + static_cast<double>(0.1f)));
    return prices[static_cast<std::size_t>(n)];
  }
};

struct Account {
  double cash = 0;  // the value the game would store
  std::array<double, kStocks> holdings{};
};

float CostAt(int quantity, double price) {
  return static_cast<float>(static_cast<float>(quantity) * price);
}

// The amount as the screen shows it before the rounding to cents: the
// single-precision number text (seven digits) of the amount.
double ShownValue(float amount) { return KeptDigits(amount, 7); }

// The number of failed purchases before the order, found from the amount
// shown: each rise moves the amount by at least 10 cents times the
// quantity, more than the rounding of what is shown, so one fits.
std::optional<int> RisesBefore(StockBook& book, int quantity, double shown, int at_least) {
  for (int n = at_least; n <= book.rises; ++n)
    if (std::fabs(ShownValue(CostAt(quantity, book.PriceAfter(n))) - shown) <= 0.0051) return n;
  return std::nullopt;
}

std::map<int, StockBook> ReadBooks(const std::vector<std::string>& stock_lines) {
  std::map<int, StockBook> books;
  for (int s = 1; s <= kStocks; ++s) {
    const std::vector<std::string> f = e2e::Fields(stock_lines.at(static_cast<std::size_t>(s - 1)));
    StockBook& book = books[s];
    book.name = f.at(0);
    book.issued = Read(f.at(2));
    book.held = Read(f.at(3));
    book.prices = {Read(f.at(8))};
  }
  return books;
}

struct Figures {
  int calls = 0, trades = 0, accepted = 0;
  int refused_shares = 0, refused_money = 0, refused_holding = 0;
  int dividends_paid = 0;
  int wrong_outcomes = 0;  // an outcome the caller's own figures contradict
  int lost_updates = 0;    // a file value that is not what the accepted orders give
  long longest_wait_ms = 0;
  int long_waits = 0;  // waits the log noted (over 20 ms)
  double call_ms_max = 0, call_ms_median = 0;
};

// Replays one call's screen against its caller's account. Returns the
// problems found, one per line.
std::string Replay(const SeenCall& seen, const std::vector<Order>& orders,
                   std::map<int, StockBook>& books, Account& account,
                   std::array<int, kStocks>& last_rises, Figures& figures) {
  std::string problems;
  for (const SeenDividend& dividend : seen.dividends) {
    int s = 0;
    for (auto& [number, book] : books)
      if (book.name == dividend.company) s = number;
    if (s == 0) {
      problems += "dividend of an unknown company " + dividend.company + "\n";
      continue;
    }
    const double held = account.holdings[static_cast<std::size_t>(s - 1)];
    if (dividend.paid != (held > 0))
      problems += "dividend paid against holding " + std::to_string(held) + "\n";
    if (!dividend.paid) continue;
    const float per_share = static_cast<float>(dividend.cents) / 100.0f;
    const double pay = static_cast<double>(per_share) * held;
    if (std::fabs(Stored(pay) - dividend.pay_shown) > 0.0051) problems += "paycheque differs\n";
    account.cash = Stored(account.cash + pay);
    ++figures.dividends_paid;
  }
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const Order& order = orders[i];
    const SeenOrder& shown = seen.orders[i];
    StockBook& book = books[order.stock];
    double& holding = account.holdings[static_cast<std::size_t>(order.stock - 1)];
    int& last = last_rises[static_cast<std::size_t>(order.stock - 1)];
    const std::string where = "order " + std::to_string(i) + " (" + (order.buy ? "buy " : "sell ") +
                              std::to_string(order.quantity) + " of " +
                              std::to_string(order.stock) + "): ";
    ++figures.trades;
    if (shown.outcome == Outcome::kMissing) {
      problems += where + "no outcome on the screen\n";
      continue;
    }
    if (shown.outcome == Outcome::kNoShares) {
      if (order.buy) {
        ++figures.refused_shares;
      } else {
        ++figures.refused_holding;
        if (order.quantity <= holding) {
          ++figures.wrong_outcomes;
          problems +=
              where + "sale refused though the holding is " + std::to_string(holding) + "\n";
        }
      }
      continue;
    }
    // Prices only rise, so a caller never sees an older price than before.
    const std::optional<int> rises = RisesBefore(book, order.quantity, shown.amount, last);
    if (!rises) {
      problems += where + "amount " + std::to_string(shown.amount) + " fits no price\n";
      continue;
    }
    last = *rises;
    const float amount = CostAt(order.quantity, book.PriceAfter(*rises));
    const float commission = amount * kCommission;
    const double cash = account.cash;
    if (order.buy) {
      const float total = amount + commission;
      const bool affordable = !(total > cash);
      if (affordable != (shown.outcome == Outcome::kDone)) {
        ++figures.wrong_outcomes;
        problems +=
            where + "cash " + Text(account.cash) + " against total " + std::to_string(total) + "\n";
      }
      if (shown.outcome == Outcome::kNoMoney) {
        ++figures.refused_money;
        continue;
      }
      account.cash = Stored(cash - total);
      holding += order.quantity;
      book.held += order.quantity;
    } else {
      if (order.quantity > holding) {
        ++figures.wrong_outcomes;
        problems += where + "sale accepted beyond the holding " + std::to_string(holding) + "\n";
      }
      const float net = amount - commission;
      account.cash = Stored(cash + net);
      holding -= order.quantity;
      book.held -= order.quantity;
    }
    ++figures.accepted;
  }
  return problems;
}

// ---------------------------------------------------------------------------
// The scripted calls.

// The small world on its market date (no market day), with four stocks
// scarce enough that callers run out of them.
std::string StressStockFile(const e2e::WorldCopy& world) {
  std::vector<std::string> lines = world.Lines("stock.dat");
  for (int s : {2, 4, 5, 6}) {
    std::vector<std::string> f = e2e::Fields(lines.at(static_cast<std::size_t>(s - 1)));
    f.at(2) = "400";
    std::string line;
    for (std::size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + f[i];
    lines[static_cast<std::size_t>(s - 1)] = line;
  }
  return JoinLines(lines);
}

void SetMarketDate(const e2e::WorldCopy& world, const std::string& date) {
  std::vector<std::string> day = world.Lines("dayfile.dat");
  day.at(0) = date;
  world.Write("dayfile.dat", JoinLines(day));
}

// K orders: mostly purchases of the scarce stocks, sales of what the caller
// expects to hold and now and then more than that, and orders too dear.
// `expected`: what the caller holds if its ordinary purchases go through.
std::vector<Order> DrawOrders(std::mt19937& random, int count, std::array<int, kStocks>& expected) {
  std::vector<Order> orders;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int k = 0; k < count; ++k) {
    Order order;
    std::vector<int> held;
    for (int s = 1; s <= kStocks; ++s)
      if (expected[static_cast<std::size_t>(s - 1)] > 0) held.push_back(s);
    order.buy = held.empty() || pick(0, 9) < 6;
    if (order.buy) {
      static constexpr int kScarce[] = {2, 4, 5, 6};
      order.stock = pick(0, 2) < 2 ? kScarce[pick(0, 3)] : pick(1, kStocks);
      const bool too_much = pick(0, 9) == 0;
      order.quantity = too_much ? pick(1000, 3000) : pick(1, 90);
      if (!too_much) expected[static_cast<std::size_t>(order.stock - 1)] += order.quantity;
    } else {
      order.stock =
          pick(0, 4) == 0
              ? pick(1, kStocks)
              : held[static_cast<std::size_t>(pick(0, static_cast<int>(held.size()) - 1))];
      const int have = expected[static_cast<std::size_t>(order.stock - 1)];
      order.quantity = pick(0, 6) == 0 ? have + pick(1, 10) : pick(1, std::max(1, have));
      expected[static_cast<std::size_t>(order.stock - 1)] = std::max(0, have - order.quantity);
    }
    orders.push_back(order);
  }
  return orders;
}

std::string KeysFor(const std::vector<Order>& orders) {
  // Title, enrolment or welcome back, a dividend, the top investors; a
  // spare Enter only redraws the main menu. Then the trading desk and its
  // financial position.
  std::string keys = "\n\n\n\n\n9\n\n";
  for (const Order& order : orders)
    keys += std::string(order.buy ? "1" : "2") + "\n" + std::to_string(order.stock) + "\n" +
            std::to_string(order.quantity) + "\n\n";
  return keys + "4\nx\n";
}

struct Player {
  std::string cash;
  std::array<double, kStocks> holdings{};
};

std::map<std::string, Player> ReadPlayers(const e2e::WorldCopy& world) {
  std::map<std::string, Player> players;
  const std::vector<std::string> lines = world.Lines("trduser.dat");
  for (std::size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> f = e2e::Fields(lines[r]);
    if (f.size() != 18) continue;
    Player& p = players[f[0]];
    p.cash = f[1];
    for (int s = 0; s < kStocks; ++s)
      p.holdings[static_cast<std::size_t>(s)] = Read(f[3 + static_cast<std::size_t>(s)]);
  }
  return players;
}

void ReadLockWaits(const std::string& log, Figures& figures) {
  const std::string mark = " waited ";
  for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const long ms = std::strtol(log.c_str() + at + mark.size(), nullptr, 10);
    figures.longest_wait_ms = std::max(figures.longest_wait_ms, ms);
    ++figures.long_waits;
  }
}

// One node's calls: the same caller each time, alternately on either
// program (both share the lock and the files).
struct NodeScript {
  std::vector<Call> calls;
  std::vector<std::vector<Order>> orders;  // of each call
};

std::vector<NodeScript> DrawScripts(std::size_t nodes, std::size_t calls, int trades) {
  std::vector<NodeScript> scripts(nodes);
  for (std::size_t n = 0; n < nodes; ++n) {
    std::mt19937 random(20270105u + static_cast<unsigned>(n));
    std::array<int, kStocks> expected{};
    for (std::size_t c = 0; c < calls; ++c) {
      scripts[n].orders.push_back(DrawOrders(random, trades, expected));
      scripts[n].calls.push_back({n % 2 ? e2e::kProgram5 : e2e::kProgram6,
                                  "Node" + std::to_string(n) + " Trader",
                                  KeysFor(scripts[n].orders.back())});
    }
  }
  return scripts;
}

// Every call's screen, read; and each failed purchase counted against its
// stock, as each one raised that stock's price.
std::vector<std::vector<SeenCall>> ReadScreens(const std::vector<NodeScript>& scripts,
                                               const std::vector<std::vector<CallResult>>& results,
                                               std::map<int, StockBook>& books, Figures& figures,
                                               std::vector<double>& times) {
  std::vector<std::vector<SeenCall>> seen(scripts.size());
  for (std::size_t n = 0; n < scripts.size(); ++n) {
    for (std::size_t c = 0; c < scripts[n].calls.size(); ++c) {
      const CallResult& call = results[n][c];
      const std::vector<Order>& orders = scripts[n].orders[c];
      ++figures.calls;
      times.push_back(call.ms);
      EXPECT_FALSE(call.result.timed_out) << "node " << n << " call " << c;
      EXPECT_EQ(call.result.status, 0) << "node " << n << " call " << c << "\n"
                                       << call.result.errors << call.result.output;
      seen[n].push_back(ReadCall(call.result.output, orders));
      const SeenCall& read = seen[n].back();
      EXPECT_TRUE(read.problem.empty())
          << "node " << n << " call " << c << ": " << read.problem << "\n"
          << call.result.output;
      if (!read.problem.empty()) return {};
      for (std::size_t i = 0; i < orders.size(); ++i)
        if (orders[i].buy && read.orders[i].outcome == Outcome::kNoShares)
          ++books[orders[i].stock].rises;
    }
  }
  return seen;
}

// Each player's row against what the orders of its calls give, and the two
// players who did not call against their rows before.
void CheckPlayers(const std::map<std::string, Account>& accounts,
                  const std::map<std::string, Player>& before,
                  const std::map<std::string, Player>& after, Figures& figures) {
  for (const auto& [name, account] : accounts) {
    const auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << name << " has no row";
      ++figures.lost_updates;
      continue;
    }
    const Player& row = found->second;
    if (Read(row.cash) != account.cash) {
      ADD_FAILURE() << name << ": cash " << row.cash << ", the orders give " << Text(account.cash);
      ++figures.lost_updates;
    }
    for (std::size_t s = 0; s < row.holdings.size(); ++s) {
      if (row.holdings[s] != account.holdings[s]) {
        ADD_FAILURE() << name << ": holding of stock " << s + 1 << " is " << row.holdings[s]
                      << ", the orders give " << account.holdings[s];
        ++figures.lost_updates;
      }
    }
  }
  for (const auto& [name, player] : before) {
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name;
    EXPECT_EQ(Read(found->second.cash), Read(player.cash)) << name;
    EXPECT_EQ(found->second.holdings, player.holdings) << name;
  }
  EXPECT_EQ(after.size(), before.size() + accounts.size());
}

// Each stock: shares held are the players' holdings, never above the shares
// issued, and what the accepted orders give; the price is raised once per
// failed purchase.
void CheckStocks(const e2e::WorldCopy& world, std::map<int, StockBook>& books,
                 const std::map<std::string, Player>& after, Figures& figures) {
  const std::vector<std::string> lines = world.Lines("stock.dat");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kStocks));
  for (int s = 1; s <= kStocks; ++s) {
    const std::vector<std::string> f = e2e::Fields(lines[static_cast<std::size_t>(s - 1)]);
    StockBook& book = books[s];
    const double held = Read(f.at(3));
    double sum = 0;
    for (const auto& [name, player] : after)
      sum += player.holdings[static_cast<std::size_t>(s - 1)];
    EXPECT_EQ(held, sum) << "stock " << s << ": shares held against the players' holdings";
    EXPECT_LE(held, Read(f.at(2))) << "stock " << s << ": more held than issued";
    if (held != book.held) {
      ADD_FAILURE() << "stock " << s << ": held " << held << ", the orders give " << book.held;
      ++figures.lost_updates;
    }
    if (Read(f.at(8)) != book.PriceAfter(book.rises)) {
      ADD_FAILURE() << "stock " << s << ": price " << f.at(8) << " after " << book.rises
                    << " failed purchases";
      ++figures.lost_updates;
    }
  }
}

// No change left unfinished, every call ended normally, and the waits the
// log noted.
void CheckFolderAndLog(const e2e::WorldCopy& world, Figures& figures) {
  for (const auto& entry : fs::directory_iterator(world.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.find(".twy-new") == std::string::npos) << name;
    if (name == "twy.commit") {
      EXPECT_EQ(world.Read(name), "") << "a change is left unfinished";
    }
  }
  const std::string log = world.Read("twy.log");
  int normal_ends = 0;
  for (auto at = log.find("call end: left normally"); at != std::string::npos;
       at = log.find("call end: left normally", at + 1))
    ++normal_ends;
  EXPECT_EQ(normal_ends, figures.calls);
  ReadLockWaits(log, figures);
}

void PrintFigures(std::size_t nodes, const Figures& f) {
  std::printf(
      "stress: %zu nodes, %d calls, %d trades: %d accepted, refused %d (no shares %d, no money %d, "
      "beyond the holding %d); %d dividends paid; lost updates %d, wrong outcomes %d; longest "
      "lock wait %ld ms (%d waits over 20 ms logged); call wall time median %.0f ms, max %.0f ms\n",
      nodes, f.calls, f.trades, f.accepted, f.refused_shares + f.refused_money + f.refused_holding,
      f.refused_shares, f.refused_money, f.refused_holding, f.dividends_paid, f.lost_updates,
      f.wrong_outcomes, f.longest_wait_ms, f.long_waits, f.call_ms_median, f.call_ms_max);
}

void StressTrading(std::size_t nodes, std::size_t calls_per_node, int trades_per_call) {
  e2e::WorldCopy world("small");
  SetMarketDate(world, kTodayText);
  world.Write("stock.dat", StressStockFile(world));
  std::map<int, StockBook> books = ReadBooks(world.Lines("stock.dat"));
  const std::map<std::string, Player> before = ReadPlayers(world);
  const std::string starting_cash = world.Lines("dayfile.dat").at(8);

  const std::vector<NodeScript> scripts = DrawScripts(nodes, calls_per_node, trades_per_call);
  std::vector<std::vector<Call>> calls;
  for (const NodeScript& script : scripts) calls.push_back(script.calls);
  const auto results = RunNodes(world.path(), calls);

  Figures figures;
  std::vector<double> times;
  const auto seen = ReadScreens(scripts, results, books, figures, times);
  ASSERT_EQ(seen.size(), nodes);

  std::map<std::string, Account> accounts;
  for (std::size_t n = 0; n < nodes; ++n) {
    Account& account = accounts[scripts[n].calls[0].name];
    account.cash = Read(starting_cash);
    std::array<int, kStocks> last_rises{};
    for (std::size_t c = 0; c < calls_per_node; ++c) {
      const std::string problems =
          Replay(seen[n][c], scripts[n].orders[c], books, account, last_rises, figures);
      EXPECT_TRUE(problems.empty()) << "node " << n << " call " << c << ":\n" << problems;
    }
  }
  const std::map<std::string, Player> after = ReadPlayers(world);
  CheckPlayers(accounts, before, after, figures);
  CheckStocks(world, books, after, figures);
  CheckFolderAndLog(world, figures);
  std::sort(times.begin(), times.end());
  figures.call_ms_max = times.back();
  figures.call_ms_median = times[times.size() / 2];

  EXPECT_EQ(figures.lost_updates, 0);
  EXPECT_EQ(figures.wrong_outcomes, 0);
  PrintFigures(nodes, figures);
}

TEST(SeveralNodes, CallersTradingAtOnceLoseNoOrderAndKeepTheBooksBalanced) {
  StressTrading(8, 1, 6);
}

TEST(SeveralNodes, LongRunOfHundredsOfCallsLosesNoOrder) {
  if (!LongTests()) GTEST_SKIP() << "set TRADEWYN_LONG_TESTS=1 to run a few hundred calls";
  StressTrading(16, 20, 8);
}

// ---------------------------------------------------------------------------
// The market day of a new date with callers arriving together.

std::vector<std::string> Values(const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < fields.size(); ++i)
    out.push_back(i < 2 ? fields[i] : Text(Read(fields[i])));
  return out;
}

TEST(SeveralNodes, CallersArrivingTogetherOnANewDateGetOneMarketDay) {
  constexpr int kCallers = 8;
  e2e::WorldCopy alone("small");
  e2e::WorldCopy crowd("small");
  const std::vector<std::string> old_stocks = crowd.Lines("stock.dat");
  const std::vector<std::string> old_day = crowd.Lines("dayfile.dat");
  ASSERT_NE(old_day.at(0), kTodayText);

  const std::string keys = "\n\n\n\n\nx\n";
  const auto reference = RunNodes(alone.path(), {{{e2e::kProgram6, "Early Bird", keys}}});
  ASSERT_EQ(reference[0][0].result.status, 0) << reference[0][0].result.output;
  std::vector<std::vector<Call>> nodes;
  for (int n = 0; n < kCallers; ++n)
    nodes.push_back(
        {{n % 2 ? e2e::kProgram5 : e2e::kProgram6, "Caller" + std::to_string(n) + " Crowd", keys}});
  const auto results = RunNodes(crowd.path(), nodes);
  for (int n = 0; n < kCallers; ++n)
    EXPECT_EQ(results[static_cast<std::size_t>(n)][0].result.status, 0)
        << results[static_cast<std::size_t>(n)][0].result.output;

  // The day file is written by the market day alone, so it is the very file
  // one caller's market day writes.
  EXPECT_EQ(crowd.Read("dayfile.dat"), alone.Read("dayfile.dat"));
  const std::vector<std::string> day = crowd.Lines("dayfile.dat");
  ASSERT_EQ(day.size(), 19u);
  EXPECT_EQ(day[0], kTodayText);
  for (int i = 3; i <= 6; ++i)
    EXPECT_EQ(Read(day[static_cast<std::size_t>(i)]),
              Read(old_day[static_cast<std::size_t>(i - 1)]))
        << "index line " << i;
  const auto today_entries = std::count_if(day.begin() + 9, day.end(), [](const std::string& l) {
    return l.rfind(std::string(kTodayText) + "---", 0) == 0;
  });
  EXPECT_EQ(today_entries, 1);

  const std::vector<std::string> stocks = crowd.Lines("stock.dat");
  const std::vector<std::string> alone_stocks = alone.Lines("stock.dat");
  ASSERT_EQ(stocks.size(), 15u);
  for (std::size_t s = 0; s < stocks.size(); ++s) {
    const std::vector<std::string> now = e2e::Fields(stocks[s]);
    const std::vector<std::string> was = e2e::Fields(old_stocks.at(s));
    EXPECT_EQ(Values(now), Values(e2e::Fields(alone_stocks.at(s)))) << "stock " << s + 1;
    ASSERT_EQ(now.size(), 13u);
    // Histories moved by exactly one day.
    for (std::size_t f = 9; f <= 12; ++f)
      EXPECT_EQ(Read(now[f]), Read(was[f - 1])) << "stock " << s + 1 << " field " << f;
  }
  EXPECT_EQ(crowd.Lines("trduser.dat").at(0), " " + std::to_string(2 + kCallers) + " ");
}

}  // namespace
