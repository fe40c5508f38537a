// The market as a small static web site: what the pages show, gathered
// from a game folder or a league folder, then the pages and their graphs,
// and the folder they are written to as one change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/tables.h"

namespace sysop {

// Everything a page shows. Texts are CP437 as the files and packets hold
// them; the pages convert and escape them.
struct WebInvestor {
  std::string player;
  std::string board;  // empty on a lone board's own ranking
  float netWorth = 0;
};

struct WebHolder {
  std::string player;
  std::string board;  // empty on a lone board
  double shares = 0;
};

// A board of the league, as its host or a member knows it.
struct WebBoard {
  int number = 0;
  std::string name;
  std::string address;        // FTN; empty where it is not known (a member's site)
  bool reported = false;      // the host holds a report of it
  std::string reportTaken;    // "YYYY-MM-DD HH:MM" local time, when the host took it
  std::int64_t tradesOnDay = 0;  // the league day of the market it last said it applied
  std::size_t players = 0;
};

enum class WebSiteKind { kLoneBoard, kMember, kHost };

inline constexpr int kWebInvestors = 20;
inline constexpr int kWebHolders = 5;

struct WebMarket {
  WebSiteKind kind = WebSiteKind::kLoneBoard;
  std::string league;            // the league's name, in a league
  std::int64_t leagueDay = 0;    // the last league day run (host) or applied (member)
  std::string boardName;         // a member's own name in the league, when known
  data::StockTable stocks;
  data::DayFile day;
  // The ranking: the board's own players, or the league's with their boards.
  std::vector<WebInvestor> investors;
  // A member's own players, beside the league's ranking.
  std::vector<WebInvestor> boardInvestors;
  std::array<std::vector<WebHolder>, data::kStockCount> holders;  // largest first
  std::vector<WebBoard> boards;  // in board order
};

// A file of the site: its name in the site's folder and its bytes.
struct SiteFile {
  std::string name;
  std::string content;
};

// The site's files: index.html (the stocks, the index, today's news, the
// ranking, the boards), news.html (today's story and the archive), one page
// a stock (stock-01.html to stock-15.html: its numbers, graph and top
// holders) and the style sheet, `css` (tradewyn.css). Plain HTML in UTF-8
// and inline SVG, no script.
std::vector<SiteFile> SiteFiles(const WebMarket& market, const std::string& css);

// The style sheet the site gets unless the sysop gives one.
const std::string& BuiltInStyle();

// Text of the files as an HTML text or attribute value: CP437 to UTF-8,
// each control byte as "?", and & < > " ' escaped.
std::string HtmlText(const std::string& cp437);

// The amount of a number text as the game shows it ("1 234.56"), its
// groups held together by no-break spaces.
std::string WebAmount(const std::string& number_text);
// A share count: a whole number in groups ("12 000"), else the game's text.
std::string WebShares(double value);

// A line graph of `values` (oldest first) as inline SVG: a polyline with
// one point a value, left to right, higher values higher; values that are
// no finite number are left out. `large` adds the scale and the days.
std::string LineGraph(const std::string& id, const std::string& label,
                      const std::vector<double>& values, bool large);

// How the new site takes the old one's place: one exchange of the two
// folders where the file system has it (Linux's renameat2), else the old
// one renamed aside and the new one into its name (for that instant there
// is no site, never half of one). Tests ask for the second.
enum class SiteSwap { kExchange, kTwoRenames };

// Writes the site into `folder` as one change: every file written whole and
// synced into a new folder beside it (.NAME.new-XXXXXX), which then takes
// the old one's place, and the old folder is removed. `folder` must be
// missing, empty, or a site this tool made: its mark (kSiteMark) lists
// every file in it. Anything else, or a link in its place, is refused with
// ToolError and nothing is changed; no link is followed inside it. The
// folder that holds it must exist. What a stopped run left beside it is
// removed. Returns what was left behind and why (a file put into the old
// site meanwhile), for the sysop; empty when all went as it should.
std::vector<std::string> ReplaceSite(const std::string& folder,
                                     const std::vector<SiteFile>& files,
                                     SiteSwap swap = SiteSwap::kExchange);

// The name of the file that marks a folder as a site of this tool's.
inline constexpr const char* kSiteMark = ".tradewyn-site";

}  // namespace sysop
