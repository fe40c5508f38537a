// The site's pages: plain HTML, every text from the files converted and
// escaped on its way in, so a name such as "<script>" is shown, never run.
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/visible_text.h"
#include "sysop/web.h"

namespace sysop {
namespace {

// U+00A0: the blanks inside an amount hold its groups together.
constexpr const char* kNoBreak = "\xC2\xA0";
// Raw UTF-8 bytes, which read rightly because Page declares the charset utf-8. Change puts them in
// as they are: HtmlText expects CP437 and would turn each byte into a character of its own.
constexpr const char* kUp = "\xE2\x96\xB2";    // U+25B2
constexpr const char* kDown = "\xE2\x96\xBC";  // U+25BC
// An archive line is a date and "---" (13 characters), then the story.
constexpr std::size_t kArchiveDate = 10;

// Each plain blank becomes the two bytes of kNoBreak, so the result can be longer than the amount;
// the other bytes pass through unchanged.
std::string Unbroken(const std::string& amount) {
  std::string out;
  for (const char c : amount) out += c == ' ' ? std::string(kNoBreak) : std::string(1, c);
  return out;
}

std::string Number(std::int64_t n) { return std::to_string(n); }

// Pads with one zero: 7 gives "07" and 12 gives "12".
std::string TwoDigits(int s) { return (s < 10 ? "0" : "") + std::to_string(s); }

// The one place that forms a stock page's file name. SiteFiles stores the page under it and
// StockRow and Pager link to it, so the links hold as long as all three ask here.
std::string StockPage(int s) { return "stock-" + TwoDigits(s) + ".html"; }

// Up or down as the amount shown says: a change that shows as 0.00 is flat.
const char* Direction(double change) {
  // Rounds to whole cents before looking at the sign: 0.004 gives floor(0.9), which is 0 and flat,
  // while 0.006 gives floor(1.1), which is 1 and up. A value that is no number fails both
  // comparisons and is flat too.
  const double cents = std::floor(change * 100.0 + 0.5);
  return cents > 0 ? "up" : cents < 0 ? "down" : "flat";
}

// "+1.25" with its arrow, in the colour of its direction.
std::string Change(double change) {
  // Held as a std::string so that the comparisons with "up" and "down" below compare the text, not
  // the pointers Direction returns.
  const std::string direction = Direction(change);
  const std::string arrow = direction == "up" ? kUp : direction == "down" ? kDown : "";
  // Only a rise has a sign added here; a fall shows whatever WebAmount makes of the negative
  // number.
  const std::string sign = direction == "up" ? "+" : "";
  // The arrow is hidden from screen readers, which still get the amount. A flat change has no
  // arrow span at all, rather than an empty one.
  return "<span class=\"value\">" +
         (arrow.empty() ? "" : "<span class=\"arrow\" aria-hidden=\"true\">" + arrow + "</span> ") +
         sign + WebAmount(data::NumberText(change)) + "</span>";
}

// The cell's class and the arrow inside it both come from Direction on the same number, so colour
// and arrow cannot disagree.
std::string ChangeCell(const char* cls, const char* label, double change) {
  return "<td class=\"num " + std::string(cls) + " " + Direction(change) + "\" data-label=\"" +
         label + "\">" + Change(change) + "</td>";
}

// Nothing is escaped here: html must arrive as finished HTML, through HtmlText or one of the
// number functions. An empty label leaves the data-label attribute out, as the ranking tables
// want.
std::string Cell(const std::string& cls, const std::string& label, const std::string& html) {
  return "<td class=\"" + cls + "\"" + (label.empty() ? "" : " data-label=\"" + label + "\"") +
         ">" + html + "</td>";
}

// Worked out from the two counts each time, and used by both StockRow and Facts, so the front page
// and the stock's own page show the same figure.
double Available(const data::Stock& stock) {
  return data::ValueOf(stock.sharesIssued) - data::ValueOf(stock.sharesHeld);
}

// Oldest first and today's price last, the same order as the rows of History, so that the graph
// and the table beneath it on a stock's page tell one story.
std::vector<double> PriceHistory(const data::Stock& stock) {
  return {data::ValueOf(stock.price4DaysAgo), data::ValueOf(stock.price3DaysAgo),
          data::ValueOf(stock.price2DaysAgo), data::ValueOf(stock.price1DayAgo),
          data::ValueOf(stock.price)};
}

std::vector<double> IndexHistory(const data::DayFile& day) {
  return {data::ValueOf(day.index4DaysAgo), data::ValueOf(day.index3DaysAgo),
          data::ValueOf(day.index2DaysAgo), data::ValueOf(day.index1DayAgo),
          data::ValueOf(day.indexToday)};
}

// True for the host and for a member alike; code that needs to tell those two apart looks at the
// kind itself.
bool InLeague(const WebMarket& market) { return market.kind != WebSiteKind::kLoneBoard; }

// What the site is of, under its name: the board's market, or the league's.
std::string Where(const WebMarket& market) {
  // The date is escaped here and the names below as they are added, so the result is finished
  // HTML. Callers put it in as it is; a second pass through HtmlText would show the entities as
  // text.
  const std::string date = "the market of " + HtmlText(market.day.lastMarketDate);
  // There is no default, so a compiler that warns of unhandled enumerators points here when a kind
  // is added. A lone board leaves the switch for the sentence at the end.
  switch (market.kind) {
    case WebSiteKind::kHost:
      return "League day " + Number(market.leagueDay) + ", " + date;
    case WebSiteKind::kMember:
      // A member's board may have no name; "A board" then keeps the sentence whole.
      return (market.boardName.empty() ? std::string("A board") : HtmlText(market.boardName)) +
             " in the league, " + date + " (league day " + Number(market.leagueDay) + ")";
    case WebSiteKind::kLoneBoard:
      break;
  }
  return "The market of " + HtmlText(market.day.lastMarketDate);
}

std::string SiteName(const WebMarket& market) {
  return InLeague(market) ? HtmlText(market.league) : "Tradewyn";
}

// The frame around each HTML page of the site. Title and body go in unescaped, so callers must
// have done that already. The title is followed by the site's name: "News" on a lone board becomes
// "News - Tradewyn".
std::string Page(const WebMarket& market, const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"tradewyn-sysop web\">\n"
         "<title>" + title + " - " + SiteName(market) + "</title>\n"
         "<link rel=\"stylesheet\" href=\"tradewyn.css\">\n"
         "</head>\n"
         "<body>\n"
         "<header class=\"site\"><div class=\"wrap\">\n"
         "<p class=\"brand\"><a href=\"index.html\">" + SiteName(market) + "</a></p>\n"
         "<nav><a href=\"index.html\">Market</a> <a href=\"news.html\">News</a></nav>\n"
         "</div></header>\n"
         "<main class=\"wrap\">\n" + body +
         "</main>\n"
         "<footer class=\"wrap\"><p>Tradewyn, a stock market for the callers of " +
         (InLeague(market) ? std::string("the league's boards") : std::string("this board")) +
         ". " + Where(market) + ".</p></footer>\n"
         "</body>\n"
         "</html>\n";
}

std::string IndexFigure(const data::DayFile& day) {
  // The index change is worked out from the last two index values, whereas a stock's day change is
  // read from its own field. With 101.25 today and 100.00 the day before it is 1.25, and up.
  const double change = data::ValueOf(day.indexToday) - data::ValueOf(day.index1DayAgo);
  return "<p class=\"figure\"><span class=\"num\" id=\"index-today\">" +
         WebAmount(day.indexToday) + "</span> <span class=\"num change " +
         Direction(change) + "\" id=\"index-change\">" + Change(change) +
         "</span> <span class=\"dim\">from the day before</span></p>\n";
}

std::string TodaysNews(const WebMarket& market, bool link) {
  std::string html = "<section class=\"panel\" id=\"today\">\n<h2>Today's top news story</h2>\n"
                     "<p class=\"story\" id=\"top-story\">" + HtmlText(market.day.topStory) +
                     "</p>\n";
  // The index page asks for this link; the news page does not, since it would lead to itself.
  if (link) html += "<p><a href=\"news.html\">The news of the last ten market days</a></p>\n";
  return html + "</section>\n";
}

std::string IndexPanel(const WebMarket& market) {
  return "<section class=\"panel\" id=\"index\">\n<h2>The market index</h2>\n" +
         IndexFigure(market.day) +
         LineGraph("graph-index", "The market index over the last five market days",
                   IndexHistory(market.day), true) +
         "\n<p class=\"note\">The mean of the fifteen prices, over the last five market "
         "days.</p>\n</section>\n";
}

std::string StockRow(const WebMarket& market, int s) {
  // Stocks are numbered from 1 and the list starts at 0, so stock 1 is entry 0. A number of 0
  // would read before the list.
  const data::Stock& stock = market.stocks[s - 1];
  // The row's id has the plain number, "stock-7", while the page it links to is padded,
  // "stock-07.html".
  return "<tr id=\"stock-" + std::to_string(s) + "\">" +
         "<th scope=\"row\" class=\"name\"><a href=\"" + StockPage(s) + "\">" +
         HtmlText(stock.companyName) + "</a> <span class=\"code\">" + HtmlText(stock.stockCode) +
         "</span></th>" +
         Cell("num price", "Price", WebAmount(stock.price)) +
         ChangeCell("day-change", "Change", data::ValueOf(stock.dayChange)) +
         ChangeCell("trend", "Trend", data::ValueOf(stock.trend)) +
         Cell("num available", "Available", WebShares(Available(stock))) +
         Cell("spark", "Five days",
              LineGraph("spark-stock-" + std::to_string(s),
                        stock.companyName + ", the last five market days", PriceHistory(stock),
                        false)) +
         "</tr>\n";
}

// The head's columns must stay in the order of the cells StockRow writes. The same headings, some
// shorter, are repeated there as data-label, so a renamed column needs changing in both.
std::string StockTable(const WebMarket& market) {
  std::string html =
      "<section id=\"stocks\">\n<h2>The stocks</h2>\n"
      "<table class=\"stocks cards\">\n<thead><tr><th scope=\"col\">Stock</th>"
      "<th scope=\"col\" class=\"num\">Price</th><th scope=\"col\" class=\"num\">Day change</th>"
      "<th scope=\"col\" class=\"num\">Trend</th>"
      "<th scope=\"col\" class=\"num\">Shares available</th>"
      "<th scope=\"col\">Five days</th></tr></thead>\n<tbody>\n";
  // Runs over the fixed count, not the size of the list, so market.stocks must hold at least
  // kStockCount entries.
  for (int s = 1; s <= data::kStockCount; ++s) html += StockRow(market, s);
  html += "</tbody>\n</table>\n";
  html += "<p class=\"note\">The trend is the drift the next market day adds to the price"
          " (a quarter of the day's change).";
  // Only a member's page says whose shares these are; Facts makes the same distinction with its
  // label "Shares on this board".
  if (market.kind == WebSiteKind::kMember)
    html += " The shares available are this board's: its callers buy from them.";
  return html + "</p>\n</section>\n";
}

// Shared by the league's and the board's rankings. The investors are listed in the order given,
// with no sorting here, so the caller's list must already run from the highest down. Id, title and
// the empty text go in unescaped and are fixed texts of this file.
std::string Ranking(const std::string& id, const std::string& title,
                    const std::vector<WebInvestor>& investors, bool boards,
                    const std::string& empty) {
  std::string html = "<section class=\"panel\" id=\"" + id + "\">\n<h2>" + title + "</h2>\n";
  // An empty list still gives a closed section with its heading, only with a sentence where the
  // table would be.
  if (investors.empty()) return html + "<p class=\"empty\">" + empty + "</p>\n</section>\n";
  // The boards flag governs the heading here and the cell in the loop below; both must follow it
  // or the columns shift.
  html += "<table class=\"ranking\">\n<thead><tr><th scope=\"col\" class=\"num\">#</th>"
          "<th scope=\"col\">Player</th>" +
          std::string(boards ? "<th scope=\"col\">Board</th>" : "") +
          "<th scope=\"col\" class=\"num\">Net worth</th></tr></thead>\n<tbody>\n";
  // The rank is simply the place in the list, counted from 1; two investors with equal worth get
  // different ranks.
  int rank = 0;
  for (const WebInvestor& investor : investors) {
    html += "<tr><td class=\"num rank\">" + std::to_string(++rank) + "</td>" +
            Cell("player", "", HtmlText(investor.player)) +
            (boards ? Cell("board", "", HtmlText(investor.board)) : "") +
            Cell("num worth", "", WebAmount(data::NumberText(investor.netWorth))) + "</tr>\n";
  }
  return html + "</tbody>\n</table>\n</section>\n";
}

std::string Investors(const WebMarket& market) {
  switch (market.kind) {
    case WebSiteKind::kLoneBoard:
      return Ranking("investors", "Top investors", market.investors, false,
                     "Nobody has traded yet.");
    case WebSiteKind::kHost:
      return Ranking("investors", "Top investors of the league", market.investors, true,
                     "No board has reported yet.");
    // A member shows two tables, the league's standings and its own callers. Their ids differ
    // because both stand on the same page, and each has its own text for an empty list, since
    // either can be empty without the other.
    case WebSiteKind::kMember:
      break;
  }
  return Ranking("investors", "Top investors of the league", market.investors, true,
                 "No league standings yet: they come with the league's next market.") +
         Ranking("board-investors", "Top investors on this board", market.boardInvestors, false,
                 "Nobody has traded on this board yet.");
}

std::string BoardRow(const WebMarket& market, const WebBoard& board) {
  std::string html = "<tr id=\"board-" + std::to_string(board.number) + "\">" +
                     "<th scope=\"row\" class=\"name\">" + HtmlText(board.name) + "</th>" +
                     Cell("num number", "Board", std::to_string(board.number));
  // Only the host's table has the address, report and trading day, so other rows end after two
  // cells. Boards leaves out the matching headings by the same test; change the two together.
  if (market.kind != WebSiteKind::kHost) return html + "</tr>\n";
  html += Cell("address", "Address", HtmlText(board.address));
  // The time and the player count are used only once a board has reported.
  html += Cell("reported", "Last report",
               board.reported ? HtmlText(board.reportTaken) + ", " +
                                    std::to_string(board.players) + " players"
                              : std::string("none yet"));
  // Zero or less means no market yet, so "league day 0" is never shown.
  html += Cell("trades-on", "Trades on",
               board.tradesOnDay > 0 ? "league day " + Number(board.tradesOnDay)
                                     : std::string("no market yet"));
  return html + "</tr>\n";
}

std::string Boards(const WebMarket& market) {
  // A lone board gets an empty string, so IndexPage can add the result without asking what kind of
  // site it is.
  if (!InLeague(market)) return {};
  const bool host = market.kind == WebSiteKind::kHost;
  std::string html = "<section id=\"boards\">\n<h2>" +
                     std::string(host ? "The league's boards" : "Boards in the standings") +
                     "</h2>\n";
  if (market.boards.empty())
    return html + "<p class=\"empty\">" +
           (host ? "No board has been added yet." : "None yet: they come with the next market.") +
           "</p>\n</section>\n";
  html += "<table class=\"boards cards\">\n<thead><tr><th scope=\"col\">Name</th>"
          "<th scope=\"col\" class=\"num\">Board</th>";
  // These three headings match the three cells BoardRow adds for the host, in the same order.
  if (host)
    html += "<th scope=\"col\">Address</th><th scope=\"col\">Last report</th>"
            "<th scope=\"col\">Trades on</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const WebBoard& board : market.boards) html += BoardRow(market, board);
  html += "</tbody>\n</table>\n";
  if (host)
    html += "<p class=\"note\">When the host took each board's last report, and the league day "
            "of the market that report says the board trades on.</p>\n";
  return html + "</section>\n";
}

std::string Heading(const WebMarket& market) {
  // A lone board's date is already in its heading, so it has no line beneath; in a league the
  // heading is the league's name and Where supplies the date.
  if (!InLeague(market))
    return "<h1>The market of " + HtmlText(market.day.lastMarketDate) + "</h1>\n";
  return "<h1>" + HtmlText(market.league) + "</h1>\n<p class=\"sub\">" + Where(market) +
         "</p>\n";
}

std::string IndexPage(const WebMarket& market) {
  // Each "pair" holds two panels side by side in the markup's order: the news with the index, then
  // the rankings, of which only a member has two.
  const std::string body = Heading(market) + "<div class=\"pair\">\n" +
                           TodaysNews(market, true) + IndexPanel(market) + "</div>\n" +
                           StockTable(market) + "<div class=\"pair\">\n" + Investors(market) +
                           "</div>\n" + Boards(market);
  return Page(market, "The market of " + HtmlText(market.day.lastMarketDate), body);
}

// The extra class is for the two rows that carry a direction; the others leave it empty and get
// "num" alone. As in Cell, html must be finished HTML.
std::string FactRow(const std::string& id, const std::string& label, const std::string& html,
                    const std::string& cls = "") {
  return "<tr><th scope=\"row\">" + label + "</th><td class=\"num" +
         (cls.empty() ? "" : " " + cls) + "\" id=\"" + id + "\">" + html + "</td></tr>\n";
}

// The rows show the same fields as the stock's row on the index page and add the high, the low,
// and the issued and held shares that the available count comes from.
std::string Facts(const WebMarket& market, const data::Stock& stock) {
  const double change = data::ValueOf(stock.dayChange), trend = data::ValueOf(stock.trend);
  return "<section class=\"panel\" id=\"facts\">\n<h2>Today</h2>\n<table class=\"facts\">\n"
         "<tbody>\n" +
         FactRow("price", "Price", WebAmount(stock.price)) +
         FactRow("day-change", "Day change", Change(change), Direction(change)) +
         FactRow("trend", "Trend", Change(trend), Direction(trend)) +
         FactRow("high", "High", WebAmount(stock.highPrice)) +
         FactRow("low", "Low", WebAmount(stock.lowPrice)) +
         FactRow("issued", market.kind == WebSiteKind::kMember ? "Shares on this board"
                                                                 : "Shares issued",
                 WebShares(data::ValueOf(stock.sharesIssued))) +
         FactRow("held", "Shares held", WebShares(data::ValueOf(stock.sharesHeld))) +
         FactRow("available", "Shares available", WebShares(Available(stock))) +
         "</tbody>\n</table>\n</section>\n";
}

std::string History(const data::Stock& stock) {
  static const char* const kDays[] = {"4 days ago", "3 days ago", "2 days ago", "Yesterday",
                                      "Today"};
  // Pointers to the stock's own texts, matched to kDays by position. The loop counts by kDays, so
  // a day added there needs its value here, or the loop reads past the end.
  const std::string* const values[] = {&stock.price4DaysAgo, &stock.price3DaysAgo,
                                       &stock.price2DaysAgo, &stock.price1DayAgo, &stock.price};
  std::string html = "<table class=\"history\" id=\"history\">\n<tbody>\n";
  for (std::size_t i = 0; i < std::size(kDays); ++i)
    html += "<tr><th scope=\"row\">" + std::string(kDays[i]) + "</th><td class=\"num\">" +
            WebAmount(*values[i]) + "</td></tr>\n";
  return html + "</tbody>\n</table>\n";
}

std::string Holders(const WebMarket& market, int s) {
  // Indexed like the stocks, so market.holders needs an entry for each stock, an empty one where
  // nobody holds any.
  const std::vector<WebHolder>& holders = market.holders[s - 1];
  // Only the host's page names each holder's board, and only there does the note about the last
  // reports follow the table.
  const bool boards = market.kind == WebSiteKind::kHost;
  std::string html = "<section class=\"panel\" id=\"holders\">\n<h2>Top holders</h2>\n";
  if (holders.empty()) return html + "<p class=\"empty\">Nobody holds any.</p>\n</section>\n";
  html += "<table class=\"ranking\">\n<thead><tr><th scope=\"col\" class=\"num\">#</th>"
          "<th scope=\"col\">Player</th>" +
          std::string(boards ? "<th scope=\"col\">Board</th>" : "") +
          "<th scope=\"col\" class=\"num\">Shares</th></tr></thead>\n<tbody>\n";
  int rank = 0;
  for (const WebHolder& holder : holders)
    html += "<tr><td class=\"num rank\">" + std::to_string(++rank) + "</td>" +
            Cell("player", "", HtmlText(holder.player)) +
            (boards ? Cell("board", "", HtmlText(holder.board)) : "") +
            Cell("num shares", "", WebShares(holder.shares)) + "</tr>\n";
  html += "</tbody>\n</table>\n";
  if (boards) html += "<p class=\"note\">As each board last reported.</p>\n";
  return html + "</section>\n";
}

std::string Pager(int s) {
  // The pager goes round in a circle: the first stock's previous is the last one, and the last
  // one's next is the first. With 15 stocks, page 15 links to 14 and 1.
  const int previous = s == 1 ? data::kStockCount : s - 1;
  const int next = s == data::kStockCount ? 1 : s + 1;
  return "<nav class=\"pager\"><a href=\"" + StockPage(previous) +
         "\" rel=\"prev\">Previous stock</a> <a href=\"index.html#stocks\">All stocks</a> "
         "<a href=\"" + StockPage(next) + "\" rel=\"next\">Next stock</a></nav>\n";
}

// The same s picks the stock, its holders and its neighbours in the pager, so it must lie between
// 1 and kStockCount.
std::string StockPageHtml(const WebMarket& market, int s) {
  const data::Stock& stock = market.stocks[s - 1];
  const std::string body =
      "<h1>" + HtmlText(stock.companyName) + " <span class=\"code\">" +
      HtmlText(stock.stockCode) + "</span></h1>\n<p class=\"sub\">" + Where(market) + "</p>\n" +
      "<div class=\"pair\">\n" + Facts(market, stock) +
      "<section class=\"panel\" id=\"graph\">\n<h2>The last five market days</h2>\n" +
      LineGraph("graph-stock", stock.companyName + ", the last five market days",
                PriceHistory(stock), true) +
      "\n" + History(stock) + "</section>\n</div>\n" + Holders(market, s) + Pager(s);
  return Page(market, HtmlText(stock.companyName), body);
}

std::string Archive(const data::DayFile& day) {
  std::string items;
  // Walked from the back, because the newest story stands last in the archive and the page
  // promises newest first.
  for (auto line = day.newsArchive.rbegin(); line != day.newsArchive.rend(); ++line) {
    // Skips lines that are empty or only blanks, for both give npos here.
    if (line->find_first_not_of(' ') == std::string::npos) continue;
    // The length is tested first, since compare throws when its start lies beyond the end of the
    // line. Only the "---" at positions 10 to 12 is checked, not that the ten characters before it
    // form a date.
    const bool dated = line->size() >= kArchiveDate + 3 &&
                       line->compare(kArchiveDate, 3, "---") == 0;
    items += "<li>";
    if (dated) items += "<span class=\"date\">" + HtmlText(line->substr(0, kArchiveDate)) + "</span> ";
    // The line is cut before HtmlText converts it: in CP437 a character is one byte, so positions
    // 10 and 13 hold, which they might not in UTF-8. A line without a date is shown whole.
    items += "<span class=\"story\">" + HtmlText(dated ? line->substr(kArchiveDate + 3) : *line) +
             "</span></li>\n";
  }
  // Tested on the output rather than the archive, so an archive of nothing but blank lines also
  // says there is no news.
  if (items.empty()) return "<p class=\"empty\">No news yet.</p>\n";
  return "<ol class=\"archive\" id=\"archive\">\n" + items + "</ol>\n";
}

std::string NewsPage(const WebMarket& market) {
  const std::string body =
      "<h1>News</h1>\n<p class=\"sub\">" + Where(market) + "</p>\n<div class=\"pair\">\n" +
      TodaysNews(market, false) + IndexPanel(market) + "</div>\n" +
      "<section id=\"news-archive\">\n<h2>The last ten market days, newest first</h2>\n" +
      Archive(market.day) + "</section>\n";
  return Page(market, "News", body);
}

}  // namespace

// Converts first and escapes after. The escaped characters are ASCII, and UTF-8 has no ASCII byte
// inside a longer character, so going byte by byte is sound. One pass means an ampersand just
// written is not escaped again. Both quotes are covered, so the result also fits inside an
// attribute.
std::string HtmlText(const std::string& cp437) {
  const std::string utf8 = base::Cp437ToUtf8(game::VisibleText(cp437));
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string WebAmount(const std::string& number_text) {
  return Unbroken(game::FormatAmount(number_text));
}

std::string WebShares(double value) {
  // Only whole numbers below 1e15 are grouped. That limit keeps them within what a double holds
  // exactly and to 15 digits, well inside the buffer below; fractions, larger values and
  // infinities are shown by BareNumberText instead.
  if (!std::isfinite(value) || std::fabs(value) >= 1e15 || value != std::floor(value))
    return HtmlText(data::BareNumberText(value));
  char digits[32];
  // The sign is left off here and put back at the end, so that a minus is not counted as a digit
  // when the groups are made.
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  std::string text = digits;
  // Works from the right, so the two bytes put in never move the places still to come: 1234567
  // gets a blank at 4, then at 1, and reads 1 234 567. At three digits or fewer nothing is added.
  for (std::size_t at = text.size(); at > 3; at -= 3) text.insert(at - 3, kNoBreak);
  return (value < 0 ? "-" : "") + text;
}

// Builds the whole site in memory and writes nothing. The names must match the links in Page,
// Pager and StockRow, and the style sheet goes in just as given.
std::vector<SiteFile> SiteFiles(const WebMarket& market, const std::string& css) {
  std::vector<SiteFile> files = {{"index.html", IndexPage(market)},
                                 {"news.html", NewsPage(market)}};
  for (int s = 1; s <= data::kStockCount; ++s)
    files.push_back({StockPage(s), StockPageHtml(market, s)});
  files.push_back({"tradewyn.css", css});
  return files;
}

}  // namespace sysop
