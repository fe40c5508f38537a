// Colour bytes of a scripted call against the least that draws the same
// cells.
//
// The real program plays a call (enrolment, every report, a purchase and a
// sale, the instructions) on a copy of the small world. Its output is read
// back into the cells it draws, and a dynamic program of its own finds the
// fewest SGR bytes that draw those cells with the codes the writer may use
// (0, 1, 30-37 and 40-47 in one sequence; never 22, nor the empty ESC[m).
// A blank shows only its background; a line end and a clear screen fill
// with the background the output had there. The figure printed is the
// writer's bytes against that least, on CP437 and on UTF-8 output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Keys of the scripted call, one answer a line.
const char* const kKeys =
    "\n\n\n"             // title, enrolment, top investors
    "1\n\n"              // financial position
    "2\n5\n\n"           // statistics of stock 5
    "3\n\n"              // top investors
    "4\n2\n\n"           // top holders of stock 2
    "8\n\n"              // today's news
    "9\n\n1\n2\n5\n\n"   // trading desk: buy five of stock 2
    "2\n2\n2\n\n4\n"     // sell two of them, back to the menu
    "6\n\n"              // financial trends
    "I\n\n\n\n\n\n"      // instructions
    "x\n";

// What the terminal's colour state is: ANSI digits, 8 for the default
// foreground after a reset, 9 (bold 2) for not known yet.
constexpr int kDefaultFg = 8;
constexpr int kUnknown = 9;
constexpr int kUnknownBold = 2;

struct Sgr {
  int fg = kUnknown, bg = kUnknown, bold = kUnknownBold;
  bool operator==(const Sgr&) const = default;
};

// What one drawn thing needs of the state: a shown cell all three, a blank,
// a line end or a clear only the background.
struct Need {
  bool whole;
  Sgr sgr;
  bool operator==(const Need&) const = default;
};

struct Output {
  std::vector<Need> needs;
  long escape_bytes = 0;
  int sgr22 = 0;
};

void ApplySgr(const std::string& params, Sgr& s, int& sgr22) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = std::min(params.find(';', pos), params.size());
    const int p = end == pos ? 0 : std::stoi(params.substr(pos, end - pos));
    if (p == 0) s = {kDefaultFg, 0, 0};
    else if (p == 1) s.bold = 1;
    else if (p == 22) ++sgr22;
    else if (p >= 30 && p <= 37) s.fg = p - 30;
    else if (p >= 40 && p <= 47) s.bg = p - 40;
    if (end == params.size()) return;
    pos = end + 1;
  }
}

// Reads back what the output draws. UTF-8 text is one cell per character.
Output ReadBack(const std::string& bytes, bool utf8) {
  Output out;
  Sgr s;
  auto need = [&](bool whole) {
    Need n{whole, whole ? s : Sgr{kUnknown, s.bg, kUnknownBold}};
    if (out.needs.empty() || !(out.needs.back() == n)) out.needs.push_back(n);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      const std::string params = bytes.substr(i + 2, end - i - 2);
      if (end < bytes.size() && bytes[end] == 'm') {
        out.escape_bytes += static_cast<long>(end + 1 - i);
        ApplySgr(params, s, out.sgr22);
      } else if (end < bytes.size() && bytes[end] == 'J') {
        need(false);
      }
      i = end;
    } else if (c == '\n') {
      need(false);
    } else if (c == ' ') {
      need(false);
    } else if (c >= 0x20 && c != 0x7f && !(utf8 && (c & 0xc0) == 0x80)) {
      need(true);
    }
  }
  return out;
}

// Bytes of the cheapest one SGR sequence from `a` to `b`; a large number
// when none reaches it.
int Cost(const Sgr& a, const Sgr& b) {
  constexpr int kNever = 1 << 20;
  if (a == b) return 0;
  auto length = [](int chars, int params) { return 3 + chars + params - 1; };
  int best = kNever;
  // Without a reset: bold only goes on, a colour not set stays as it is.
  // The state before the first reset is not known at all (underline or
  // reverse may be on), so the first code resets.
  const bool known = a.fg != kUnknown && a.bg != kUnknown && a.bold != kUnknownBold;
  if (known && (b.bold == a.bold || b.bold == 1) && (b.fg == a.fg || b.fg < 8) &&
      (b.bg == a.bg || b.bg < 8)) {
    int chars = 0, params = 0;
    if (b.bold != a.bold) chars += 1, ++params;
    if (b.fg != a.fg) chars += 2, ++params;
    if (b.bg != a.bg) chars += 2, ++params;
    best = length(chars, params);
  }
  // A reset first, then what it does not give.
  if (b.fg <= kDefaultFg && b.bg < 8 && b.bold < 2) {
    int chars = 1, params = 1;
    if (b.bold == 1) chars += 1, ++params;
    if (b.fg != kDefaultFg) chars += 2, ++params;
    if (b.bg != 0) chars += 2, ++params;
    best = std::min(best, length(chars, params));
  }
  return best;
}

std::vector<Sgr> AllStates() {
  std::vector<Sgr> all;
  for (int fg = 0; fg <= kUnknown; ++fg)
    for (int bg = 0; bg <= 8; ++bg)
      for (int bold = 0; bold <= kUnknownBold; ++bold)
        all.push_back({fg, bg == 8 ? kUnknown : bg, bold});
  return all;
}

bool Meets(const Sgr& s, const Need& n) {
  return n.whole ? s == n.sgr : s.bg == n.sgr.bg;
}

// The fewest SGR bytes that meet every need in turn, from an unknown state.
long LeastBytes(const std::vector<Need>& needs) {
  constexpr long kInf = std::numeric_limits<long>::max() / 4;
  const std::vector<Sgr> states = AllStates();
  std::vector<long> cost(states.size(), kInf);
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i] == Sgr{}) cost[i] = 0;
  for (const Need& n : needs) {
    std::vector<long> next(states.size(), kInf);
    for (std::size_t t = 0; t < states.size(); ++t) {
      if (!Meets(states[t], n)) continue;
      for (std::size_t f = 0; f < states.size(); ++f)
        if (cost[f] < kInf) next[t] = std::min(next[t], cost[f] + Cost(states[f], states[t]));
    }
    cost = std::move(next);
  }
  return *std::min_element(cost.begin(), cost.end());
}

void EscapeBytes(benchmark::State& state, const char* charset) {
  Output out;
  long least = 0;
  for (auto _ : state) {
    e2e::WorldCopy world("small");
    e2e::Run run;
    run.args = {"-l", "Carol King", charset};
    run.dir = world.path();
    const e2e::Result result = e2e::RunPiped(run, kKeys);
    if (result.status != 0 || result.output.find("Recording changes...") == std::string::npos) {
      state.SkipWithError("the scripted call did not end through the menu");
      return;
    }
    out = ReadBack(result.output, std::string(charset) == "--utf8");
    least = LeastBytes(out.needs);
  }
  state.counters["escape_bytes"] = static_cast<double>(out.escape_bytes);
  state.counters["least_bytes"] = static_cast<double>(least);
  state.counters["x_least"] = static_cast<double>(out.escape_bytes) / static_cast<double>(least);
  state.counters["sgr22"] = out.sgr22;
}
BENCHMARK_CAPTURE(EscapeBytes, cp437, "--cp437")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EscapeBytes, utf8, "--utf8")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
