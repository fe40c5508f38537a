// web: the pages read back and held against the data files they were made
// from, hostile texts shown as text, the league's sites, and the site's
// folder replaced whole or not at all.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "base/text.h"
#include "data/data_files.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "sysop/web.h"
#include "tests/support/league_tool.h"
#include "tests/support/sysop_folder.h"
#include "tests/support/sysop_league.h"
#include "tests/support/web_pages.h"

namespace {

namespace fs = std::filesystem;
using html_testing::Node;
using sysop_testing::FolderNames;
using sysop_testing::GameFolder;
using sysop_testing::Has;
using web_testing::ExpectPointsFollow;
using web_testing::PointsOf;
using web_testing::ReadPage;
using web_testing::Shown;

// Half a cent. The pages print two decimals, so a correctly rounded figure lies no further than
// this from the file's value: 17.254 shown as 17.25 is 0.004 off and passes, while a figure a
// whole cent off fails.
constexpr double kCent = 0.005;

// Page names pad the stock's number to two digits, while the ids inside a page do not: stock 7 is
// stock-07.html but its row is stock-7. Numbers from 10 up pass through unchanged.
std::string TwoDigits(int s) { return (s < 10 ? "0" : "") + std::to_string(s); }

// Oldest day first and today's price last, the order in which a stock page's history cells and the
// points of its graphs are checked. Sorting or reversing it here would break both checks.
std::vector<double> History(const data::Stock& stock) {
  return {data::ValueOf(stock.price4DaysAgo), data::ValueOf(stock.price3DaysAgo),
          data::ValueOf(stock.price2DaysAgo), data::ValueOf(stock.price1DayAgo),
          data::ValueOf(stock.price)};
}

// The same order as History, so the index graph and the stock graphs go through one check.
std::vector<double> IndexHistory(const data::DayFile& day) {
  return {data::ValueOf(day.index4DaysAgo), data::ValueOf(day.index3DaysAgo),
          data::ValueOf(day.index2DaysAgo), data::ValueOf(day.index1DayAgo),
          data::ValueOf(day.indexToday)};
}

// The data files hold CP437 and the pages are UTF-8, so a text from the files has to pass through
// here before it is compared with a page. Byte 0x82, for one, becomes the two bytes C3 A9.
std::string Utf8(const std::string& cp437) { return base::Cp437ToUtf8(cp437); }

// The index page's ranking: the players by net worth at the prices of
// `stocks`, richest first, each row naming `board` when one is given.
void ExpectRanking(const Node& index, const data::StockTable& stocks,
                   const data::PlayerTable& players, const std::string& board = "") {
  // The worth comes first in the pair, so the sort goes by money and looks at the name when two
  // players are worth the same.
  std::vector<std::pair<float, std::string>> worth;
  for (const data::Player& player : players.rows)
    worth.push_back({data::NetWorthOf(stocks, player), Utf8(player.playerName)});
  // Sorting through reverse iterators leaves the largest pair in front. On a tie the names run
  // backwards too, so of two equal players the later name is expected first.
  std::sort(worth.rbegin(), worth.rend());
  const auto ranked = index.ById("investors").ByName("tbody").at(0)->ByName("tr");
  // The loop below indexes the page's rows by the players' count, so a differing count has to stop
  // here. ASSERT returns from this helper alone, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(ranked.size(), worth.size());
  for (std::size_t r = 0; r < worth.size(); ++r) {
    EXPECT_EQ(ranked[r]->OneOfClass("player").Text(), worth[r].second);
    // Without a board the rows' board cells are not looked at; the caller checks for itself that
    // there are none.
    if (!board.empty()) {
      EXPECT_EQ(ranked[r]->OneOfClass("board").Text(), board);
    }
    EXPECT_NEAR(Shown(ranked[r]->OneOfClass("worth").Text()), worth[r].first, kCent);
  }
}

// The points of the graph `id` on `page`.
std::vector<web_testing::Point> GraphPoints(const Node& page, const std::string& id) {
  // Takes the first polyline inside the element with that id. The points come back by value, so a
  // caller may pass a page that lives for the one call.
  return PointsOf(page.ById(id).ByName("polyline").at(0)->Attribute("points"));
}

// The small world with histories that rise and fall, so a graph drawn in
// the wrong order or on the wrong scale shows.
struct WebPages : ::testing::Test {
  // Runs before each test and changes the files before web reads them. The five index values
  // zigzag (41.55, 38.2, 44.1, 40, 42.7), so a reversed or shifted series cannot pass for the
  // right one.
  void SetUp() override {
    for (const auto& [line, value] :
         {std::pair{3, " 41.55"}, {4, " 38.2"}, {5, " 44.1"}, {6, " 40"}, {7, " 42.7"}})
      folder.SetLine("dayfile.dat", line, value);
    // Stock 3 has 10000 shares issued and 60 held. Its five prices also go up and down, for its
    // own page and its small graph.
    folder.SetLine("stock.dat", 3,
                   "Charlie Software,CHS,10000,60,20,10,-.45,-.1125,15.5,17.25,12,16.8,11");
  }
  GameFolder::Result Web(const std::string& dir = "site") { return folder.Run({"web", dir}); }
  // Parses the page anew at each call, and the caller owns the tree. Nodes found in it are
  // references into that tree, so the pointer must be kept for as long as they are used.
  std::unique_ptr<Node> Page(const std::string& name, const std::string& dir = "site") {
    return ReadPage((fs::path(folder.dir.path()) / dir / name).string());
  }
  GameFolder folder;
};

TEST_F(WebPages, ShowTheNumbersOfTheDataFiles) {
  // The bytes are taken before the run, so anything web might write back to the game's files would
  // show, down to a changed space.
  const std::string before_stocks = folder.dir.Read("stock.dat");
  const std::string before_players = folder.dir.Read("trduser.dat");
  const std::string before_day = folder.dir.Read("dayfile.dat");
  const auto made = Web();
  ASSERT_EQ(made.status, 0) << made.err;
  // The 18 files are the index, the news page, the style sheet and one page for each of the 15
  // stocks. The .tradewyn-site mark is not in the count.
  EXPECT_EQ(made.out, "wrote the market of 01-04-2027 (18 files) to " +
                          (fs::path(folder.dir.path()) / "site").string() + "\n");
  EXPECT_EQ(made.err, "");
  // A lone board's files stay as they were, and its log gets nothing.
  EXPECT_EQ(folder.dir.Read("stock.dat"), before_stocks);
  EXPECT_EQ(folder.dir.Read("trduser.dat"), before_players);
  EXPECT_EQ(folder.dir.Read("dayfile.dat"), before_day);
  EXPECT_FALSE(folder.dir.Exists("twy.log"));

  // The expected figures come from the data files through the game's own readers, never from
  // another page, so two pages that agree on a wrong number still fail.
  const data::StockTable stocks = data::ReadStockFile();
  const data::DayFile day = data::ReadDayFile();
  data::PlayerTable players = data::ReadPlayerFile();
  const auto index = Page("index.html");
  EXPECT_EQ(index->ById("top-story").Text(), Utf8(day.topStory));
  EXPECT_NEAR(Shown(index->ById("index-today").Text()), data::ValueOf(day.indexToday), kCent);
  // The change is worked out here from today's index and yesterday's, then held against what the
  // page prints.
  EXPECT_NEAR(Shown(index->ById("index-change").Text()),
              data::ValueOf(day.indexToday) - data::ValueOf(day.index1DayAgo), kCent);
  // Stocks count from 1 in ids, page names and links, and from 0 in the table, hence the s - 1
  // below.
  for (int s = 1; s <= data::kStockCount; ++s) {
    SCOPED_TRACE("stock " + std::to_string(s));
    const data::Stock& stock = stocks[s - 1];
    const Node& row = index->ById("stock-" + std::to_string(s));
    EXPECT_EQ(row.ByName("a").at(0)->Text(), Utf8(stock.companyName));
    EXPECT_EQ(row.ByName("a").at(0)->Attribute("href"), "stock-" + TwoDigits(s) + ".html");
    EXPECT_EQ(row.OneOfClass("code").Text(), Utf8(stock.stockCode));
    EXPECT_NEAR(Shown(row.OneOfClass("price").Text()), data::ValueOf(stock.price), kCent);
    EXPECT_NEAR(Shown(row.OneOfClass("day-change").Text()), data::ValueOf(stock.dayChange), kCent);
    EXPECT_NEAR(Shown(row.OneOfClass("trend").Text()), data::ValueOf(stock.trend), kCent);
    // Share counts are whole numbers, so they must match exactly and not just within a cent. Stock
    // 3 shows 10000 - 60 = 9940.
    EXPECT_EQ(Shown(row.OneOfClass("available").Text()),
              data::ValueOf(stock.sharesIssued) - data::ValueOf(stock.sharesHeld));

    const auto page = Page("stock-" + TwoDigits(s) + ".html");
    EXPECT_NEAR(Shown(page->ById("price").Text()), data::ValueOf(stock.price), kCent);
    EXPECT_NEAR(Shown(page->ById("high").Text()), data::ValueOf(stock.highPrice), kCent);
    EXPECT_NEAR(Shown(page->ById("low").Text()), data::ValueOf(stock.lowPrice), kCent);
    EXPECT_EQ(Shown(page->ById("issued").Text()), data::ValueOf(stock.sharesIssued));
    EXPECT_EQ(Shown(page->ById("held").Text()), data::ValueOf(stock.sharesHeld));
    const auto days = page->ById("history").ByName("td");
    // The loop reads five cells by index, so a shorter table has to end the test first.
    ASSERT_EQ(days.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_NEAR(Shown(days[i]->Text()), History(stock)[i], kCent) << "day " << i;
    // The holders: every player holding any, largest first.
    std::vector<std::pair<double, std::string>> holding;
    // Players with none of the stock are left out here, as they must be on the page.
    for (const data::Player& player : players.rows)
      if (data::ValueOf(player.holdings[s - 1]) > 0)
        holding.push_back({data::ValueOf(player.holdings[s - 1]), Utf8(player.playerName)});
    std::sort(holding.rbegin(), holding.rend());
    const auto rows = page->ById("holders").ByName("tr");
    // A stock nobody holds has no rows at all, not even a heading. With two holders there are
    // three rows, and holder h is in row h + 1.
    ASSERT_EQ(rows.size(), holding.empty() ? 0u : holding.size() + 1);  // the heading's row
    for (std::size_t h = 0; h < holding.size(); ++h) {
      EXPECT_EQ(rows[h + 1]->OneOfClass("player").Text(), holding[h].second);
      EXPECT_EQ(Shown(rows[h + 1]->OneOfClass("shares").Text()), holding[h].first);
    }
  }

  // The ranking: net worth at today's prices, richest first.
  ASSERT_NO_FATAL_FAILURE(ExpectRanking(*index, stocks, players));
  EXPECT_TRUE(index->ByClass("board").empty());  // no league, no boards
  // ById throws when a page has no such id, so the throw itself is the proof that the section is
  // absent.
  EXPECT_THROW(index->ById("boards"), std::runtime_error);

  // The archive, newest first, each line's date and story.
  const auto news = Page("news.html");
  const auto items = news->ById("archive").ByName("li");
  // The file keeps its archive oldest first. Putting each line in front of the ones before it
  // turns the order round, and the blank slots are skipped.
  std::vector<std::string> lines;
  for (const std::string& line : day.newsArchive)
    if (!line.empty()) lines.insert(lines.begin(), line);
  ASSERT_EQ(items.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // An archive line is a date of 10 characters, three dashes and the story, as in
    // 01-04-2027---text, so the story starts at 13.
    EXPECT_EQ(items[i]->OneOfClass("date").Text(), lines[i].substr(0, 10));
    EXPECT_EQ(items[i]->OneOfClass("story").Text(), Utf8(lines[i].substr(13)));
  }
  EXPECT_EQ(folder.dir.Read("site/tradewyn.css"), sysop::BuiltInStyle());
}

TEST_F(WebPages, GraphsFollowTheHistoryOfTheFiles) {
  // One stock's history holds a value that is no number: its slot stays
  // empty and the rest keep their days.
  folder.SetLine("stock.dat", 5, "Echo Foods,ECH,10000,0,30,20,1,.25,25,24,1e999,22,21");
  // The 1e999 set above is too large for a double, and web still has to succeed and draw the rest
  // of the graph.
  ASSERT_EQ(Web().status, 0);
  const data::StockTable stocks = data::ReadStockFile();
  const data::DayFile day = data::ReadDayFile();
  const auto index = Page("index.html");
  ExpectPointsFollow(GraphPoints(*index, "graph-index"), IndexHistory(day), 0.02, "the index");
  ExpectPointsFollow(GraphPoints(*Page("news.html"), "graph-index"), IndexHistory(day), 0.02,
                     "the index on the news page");
  for (int s = 1; s <= data::kStockCount; ++s) {
    const std::vector<double> values = History(stocks[s - 1]);
    // The large graph on the stock's page and the small one on the index are held against the same
    // values, so the two cannot disagree.
    const auto large = GraphPoints(*Page("stock-" + TwoDigits(s) + ".html"), "graph-stock");
    ExpectPointsFollow(large, values, 0.02, "stock " + std::to_string(s));
    ExpectPointsFollow(GraphPoints(*index, "spark-stock-" + std::to_string(s)), values, 0.02,
                       "stock " + std::to_string(s) + "'s small graph");
    // Following the values is not enough: the points must also stay inside the 320 by 180 drawing,
    // or part of the line would be cut off.
    for (const auto& [x, y] : large) {
      EXPECT_GE(x, 0);
      EXPECT_LE(x, 320);
      EXPECT_GE(y, 0);
      EXPECT_LE(y, 180);
    }
  }
  // Five days less the one that is no number leaves four points. A bad value drawn as zero would
  // make five.
  EXPECT_EQ(GraphPoints(*index, "spark-stock-5").size(), 4u);
}

TEST_F(WebPages, AChangeIsUpOrDownAsItsAmountShows) {
  // The direction follows the rounded amount, not the raw sign, and half a cent rounds upwards:
  // .005 becomes +0.01 and is up, -.005 becomes 0.00 and is flat, and -.0051 is the first to show
  // -0.01. The escaped bytes are the UTF-8 triangles pointing up and down.
  const struct {
    const char* change;
    const char* shown;
    const char* direction;
  } cases[] = {
      {".004", "0.00", "flat"},  {".005", "\xE2\x96\xB2 +0.01", "up"},
      {"-.005", "0.00", "flat"}, {"-.0051", "\xE2\x96\xBC -0.01", "down"},
      {"0", "0.00", "flat"},     {"12.5", "\xE2\x96\xB2 +12.50", "up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case rewrites stock 1 and runs web again into the same folder, so from the second case
    // on the run also replaces a site web made itself.
    folder.SetLine("stock.dat", 1,
                   std::string("Alpha Mines,ALP,10000,100,10,1,") + c.change + ",.25,5,4,3,2,1");
    ASSERT_EQ(Web().status, 0);
    const auto page = Page("index.html");
    const Node& cell = page->ById("stock-1").OneOfClass("day-change");
    EXPECT_EQ(cell.Text(), c.shown);
    EXPECT_TRUE(cell.HasClass(c.direction)) << cell.Attribute("class");
  }
}

TEST_F(WebPages, HostileTextsAreShownAsTextNeverRun) {
  // None of these texts holds a comma, since a comma would end the field in the data files and
  // shift the ones after it.
  const std::string player = "<script>alert('x')</script>";
  const std::string company = "Q&A \"Quotes\" <b>Bold</b> \x82t\x1b[2J";  // CP437 e-acute
  const std::string story = "<img src=x onerror=\"alert(1)\"> \x1b]52;c;ZXZpbA==\x07 ends";
  // The player holds 100 of stock 1, which puts the name on that stock's page as well as in the
  // ranking.
  folder.SetLine("trduser.dat", 2, player + ",2500,01-03-2027,100,0,50,0,0,0,0,0,0,0,0,0,0,0,200");
  folder.SetLine("stock.dat", 1, company + ",A&Z,10000,100,10,1,1,.25,5,4,3,2,1");
  folder.SetLine("dayfile.dat", 2, story);
  // This line is the newest in the archive, so its story is looked for in the first item of the
  // news page.
  folder.SetLine("dayfile.dat", 19, "01-04-2027---" + story);
  ASSERT_EQ(Web().status, 0);
  for (const std::string& name : FolderNames(fs::path(folder.dir.path()) / "site")) {
    if (!name.ends_with(".html")) continue;
    SCOPED_TRACE(name);
    const std::string text = folder.dir.Read("site/" + name);
    // Checked on the raw bytes, before any parsing. The cast matters: where char is signed, the
    // bytes of UTF-8 letters are negative and would fail the comparison. A newline is the one
    // control byte allowed.
    for (const char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
    const auto page = ReadPage((fs::path(folder.dir.path()) / "site" / name).string());
    // The pages use none of these elements themselves, so finding one means a text from the files
    // was taken as markup.
    for (const char* element : {"script", "img", "b", "iframe", "object"})
      EXPECT_TRUE(page->ByName(element).empty()) << element;
    // Looks at each element's attributes for names that start with on, which is how event handlers
    // such as onerror are written.
    const auto handlers = page->All([](const Node& n) {
      for (const auto& [key, value] : n.attributes)
        if (key.starts_with("on")) return true;
      return false;
    });
    EXPECT_TRUE(handlers.empty());
  }
  // What a reader should see: the markup characters as they were typed, the CP437 letter as UTF-8,
  // and the escape byte as a question mark with the harmless rest of its sequence left in place.
  const std::string shown_company = "Q&A \"Quotes\" <b>Bold</b> \xC3\xA9t?[2J";
  const auto index = Page("index.html");
  EXPECT_EQ(index->ById("stock-1").ByName("a").at(0)->Text(), shown_company);
  EXPECT_EQ(index->ById("stock-1").OneOfClass("code").Text(), "A&Z");
  EXPECT_EQ(index->ById("top-story").Text(), "<img src=x onerror=\"alert(1)\"> ?]52;c;ZXZpbA==? ends");
  const auto players = index->ById("investors").ByClass("player");
  // The row's place depends on net worth, so the name is looked for anywhere in the ranking.
  EXPECT_TRUE(std::any_of(players.begin(), players.end(),
                          [&](const Node* n) { return n->Text() == player; }));
  const auto stock_page = Page("stock-01.html");
  EXPECT_EQ(stock_page->ByName("h1").at(0)->Text(), shown_company + " A&Z");
  EXPECT_EQ(stock_page->ById("holders").ByClass("player").at(0)->Text(), player);
  EXPECT_TRUE(Has(stock_page->ByName("title").at(0)->Text(), shown_company));
  // The oldest story is still the small world's own, so the change to the data touched the newest
  // entry alone.
  EXPECT_EQ(Page("news.html")->ById("archive").ByName("li").back()->OneOfClass("story").Text(),
            "Story 1 moves stock 1 by -12.00");
  EXPECT_EQ(Page("news.html")->ById("archive").ByName("li").at(0)->OneOfClass("story").Text(),
            "<img src=x onerror=\"alert(1)\"> ?]52;c;ZXZpbA==? ends");
}

// The site's folder: what it replaces, what it refuses, and what a run that
// stops leaves.
struct WebSite : WebPages {
  fs::path Here(const std::string& name) const { return fs::path(folder.dir.path()) / name; }
};

TEST_F(WebSite, ReplacesItsOwnSiteWholeAndLeavesNothingBeside) {
  // Both ways of putting the new folder in place must end in the same state. The site is removed
  // first, so the second round starts from a fresh one and not from the first round's result.
  for (const sysop::SiteSwap swap : {sysop::SiteSwap::kExchange, sysop::SiteSwap::kTwoRenames}) {
    fs::remove_all(Here("site"));
    ASSERT_EQ(Web().status, 0);
    // As a later version's site: one page more, listed in the mark.
    folder.dir.Write("site/stock-16.html", "old");
    // The mark lists the files web wrote, one name to a line. Without this added line
    // stock-16.html would count as a stranger's file and the replacement would be refused.
    folder.dir.Write("site/.tradewyn-site", folder.dir.Read("site/.tradewyn-site") + "stock-16.html\n");
    // A stopped run's new folder beside it.
    fs::create_directory(Here(".site.new-abc123"));
    // The leftover folder carries a mark too, which shows it as web's own unfinished work and not
    // something of the sysop's.
    folder.dir.Write(".site.new-abc123/.tradewyn-site", folder.dir.Read("site/.tradewyn-site"));
    folder.dir.Write(".site.new-abc123/index.html", "half");
    // A link in the site, as a sysop might make one: removed, never followed.
    folder.dir.Write("keep.txt", "the sysop's");
    fs::remove(Here("site/news.html"));
    fs::create_symlink(Here("keep.txt"), Here("site/news.html"));

    const std::vector<sysop::SiteFile> files = {{"index.html", "new"}, {"news.html", "news"}};
    // Called directly, not through the tool, so the way of swapping can be chosen. The slash at
    // the end of the path must make no difference.
    EXPECT_TRUE(sysop::ReplaceSite(Here("site").string() + "/", files, swap).empty());
    // The list is exact. The folder is replaced, not merged, so the old stock pages and style
    // sheet are gone, and the mark is there although it was not among the files handed over.
    EXPECT_EQ(FolderNames(Here("site")),
              (std::vector<std::string>{".tradewyn-site", "index.html", "news.html"}));
    EXPECT_EQ(folder.dir.Read("site/index.html"), "new");
    EXPECT_EQ(folder.dir.Read("keep.txt"), "the sysop's");
    EXPECT_FALSE(fs::is_symlink(Here("site/news.html")));
    for (const std::string& name : FolderNames(folder.dir.path()))
      EXPECT_FALSE(name.starts_with(".site.")) << name;
    // Folder 755 and pages 644: a web server running as another user can read the site, and nobody
    // but the owner can change it.
    EXPECT_EQ(fs::status(Here("site")).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(fs::status(Here("site/index.html")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
  }
  // An empty folder made for it is taken.
  fs::create_directory(Here("made"));
  EXPECT_EQ(Web("made").status, 0);
  EXPECT_TRUE(folder.dir.Exists("made/index.html"));
}

TEST_F(WebSite, RefusesAFolderItDidNotMakeAndChangesNothing) {
  // This folder starts as a proper site of web's, so the two cases that add something to it are
  // refused for that one stray entry alone.
  ASSERT_EQ(Web("theirs-site").status, 0);
  fs::create_directory(Here("elsewhere"));
  folder.dir.Write("elsewhere/index.html", "the sysop's page");
  // Each case prepares its folder with make and gives a part of the message expected. The cases
  // share one game folder, so what an earlier one made is still there later. The last names the
  // game folder itself, which holds the data files and no mark.
  const struct {
    const char* name;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"own", [&] { fs::create_directory(Here("own")); folder.dir.Write("own/notes.txt", "mine"); },
       "own holds files and is no site that web made (it has no .tradewyn-site)"},
      {"link", [&] { fs::create_directory_symlink(Here("elsewhere"), Here("link")); },
       "link is a symbolic link; web follows none"},
      {"file", [&] { folder.dir.Write("file", "a file"); }, "file is no folder"},
      {"theirs-site", [&] { folder.dir.Write("theirs-site/logo.png", "png"); },
       "theirs-site holds logo.png, which web did not write"},
      {"theirs-site", [&] { fs::create_directory(Here("theirs-site/img")); },
       "theirs-site holds img, which web did not write"},
      {"no-such/site", [] {}, "no-such: cannot open the folder that holds the site (No such file"},
      {".", [] {}, "holds files and is no site that web made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    // Taken after make has run, so the case's own files are in the picture. Comparing path and
    // contents shows a file added, removed or altered by the refused run.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(folder.dir.path()))
      if (entry.is_regular_file() && !entry.is_symlink())
        before[entry.path().string()] = web_testing::FileText(entry.path().string());
    const auto refused = Web(c.name);
    // Status 1 is a run that could not be done; a command line that makes no sense gives 2.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, c.says)) << refused.err;
    EXPECT_EQ(refused.out, "");
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(folder.dir.path()))
      if (entry.is_regular_file() && !entry.is_symlink())
        after[entry.path().string()] = web_testing::FileText(entry.path().string());
    EXPECT_EQ(after, before);
    // Takes the stray entries out again, or the second theirs-site case would still find logo.png.
    // Removing something that is not there does nothing, so this can run after each case.
    fs::remove_all(Here("theirs-site/logo.png"));
    fs::remove_all(Here("theirs-site/img"));
  }
}

TEST_F(WebSite, AWriteCutShortLeavesTheOldSiteWhole) {
  ASSERT_EQ(Web().status, 0);
  const std::string index = folder.dir.Read("site/index.html");
  // Makes the new index differ from the old, so an index.html that had been replaced after all
  // could not pass for the old one.
  folder.SetLine("dayfile.dat", 2, "A story the cut site would have told");
  // A child whose files may not grow past 4 KiB: index.html cannot be written.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child because a lowered hard limit could not be raised again for the
  // tests that follow. The signal is ignored so that a write past the limit fails with an error
  // instead of killing the process. The child answers by its exit status and leaves through _exit,
  // so the fixture's clean-up and the test's reporting are not run a second time.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto cut = Web();
    ::_exit(cut.status == 1 && Has(cut.err, "cannot write index.html (File too large); the site "
                                            "is left as it was") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(folder.dir.Read("site/index.html"), index);
  // Neither the half-written new folder nor an old one set aside may stay behind after a failed
  // run.
  for (const std::string& name : FolderNames(folder.dir.path()))
    EXPECT_FALSE(name.starts_with(".site.")) << name;
}

TEST_F(WebPages, TheCommandLineAndTheSysopsStyleSheet) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{"web"}, "web needs the folder to write the site into"},
      {{"web", "a", "b"}, "web takes one folder, the site's; \"b\" is one more"},
      {{"web", "site", "--ascii"}, "unknown option \"--ascii\""},
      {{"web", "site", "--css"}, "--css needs the style sheet's file"},
  };
  for (const auto& c : bad) {
    const auto result = folder.Run(c.args);
    // A wrong command line gives status 2 with the reason on the error output.
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(Has(result.err, c.says)) << result.err;
  }
  const auto missing = folder.Run({"web", "site", "--css", "board.css"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Has(missing.err, "board.css")) << missing.err;
  // Covers the wrong command lines above as well as the missing style sheet: the arguments and the
  // sheet are checked before any folder is made.
  EXPECT_FALSE(folder.dir.Exists("site"));

  folder.dir.Write("board.css", ":root { --back: #000080; }\n");
  // The relative paths work because the test's folder is the working folder. The game's files are
  // copied into game/, so that the game folder and the starting folder are two different places.
  fs::create_directory("game");
  for (const char* file : {"stock.dat", "trduser.dat", "dayfile.dat", "news.dat"})
    fs::copy_file(file, fs::path("game") / file);
  // -w names the game folder; the site and the style sheet are named from
  // where the tool was started.
  const auto made = folder.Run({"-w", "game", "web", "site", "--css", "board.css"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(folder.dir.Read("site/tradewyn.css"), ":root { --back: #000080; }\n");
  EXPECT_FALSE(folder.dir.Exists("game/site"));
}

// A league: the host's folder (host/) and board 2's game folder (the
// working folder), a league day carried between them.
struct WebLeague : WebPages {
  void SetUp() override {
    // The small world has to be in place first, since the league is built on this folder.
    WebPages::SetUp();
    sysop_testing::LeagueKeys keys;
    ASSERT_NO_FATAL_FAILURE(sysop_testing::MakeLeague(folder, keys, "Harbour <BBS>"));
    // The order matters, as each step needs what the one before left: the host runs the day and
    // sends it, the board takes it in and sends its report, and the host receives that. The
    // board's name holds angle brackets, so the pages that show it have to escape it too.
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"-w", "host", "league", "day"},
             {"-w", "host", "league", "send", "mail"},
             {"league", "receive", "mail"},
             {"league", "send", "in"},
             {"-w", "host", "league", "receive", "in"}}) {
      const auto done = folder.Run(step);
      ASSERT_EQ(done.status, 0) << step.back() << ": " << done.err;
    }
  }
};

TEST_F(WebLeague, TheHostsSiteShowsTheLeagueAndItsBoards) {
  const auto made = folder.Run({"-w", "host", "web", "league-site"});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto index = Page("index.html", "league-site");
  EXPECT_EQ(index->ByName("h1").at(0)->Text(), "Harbour League");
  EXPECT_TRUE(Has(index->ByClass("sub").at(0)->Text(), "League day 1, the market of 01-05-2027"));
  // The host's own files are the measure here, not those in the working folder, which belong to
  // board 2.
  const data::StockTable league_stocks = data::ReadStockFile("host/stock.dat");
  for (int s = 1; s <= data::kStockCount; ++s)
    EXPECT_NEAR(Shown(index->ById("stock-" + std::to_string(s)).OneOfClass("price").Text()),
                data::ValueOf(league_stocks[s - 1].price), kCent);
  ExpectPointsFollow(GraphPoints(*index, "graph-index"),
                     IndexHistory(data::ReadDayFile("host/dayfile.dat")), 0.02, "the index");

  // The ranking: the board's players at the league's prices, with the board.
  ASSERT_NO_FATAL_FAILURE(
      ExpectRanking(*index, data::ReadStockFile(), data::ReadPlayerFile(), "Harbour <BBS>"));
  const Node& board = index->ById("board-2");
  EXPECT_EQ(board.OneOfClass("name").Text(), "Harbour <BBS>");
  EXPECT_EQ(board.OneOfClass("address").Text(), "1:234/6");
  // The time of the report depends on the run, so only its form is checked, along with the count
  // of players.
  EXPECT_TRUE(std::regex_match(board.OneOfClass("reported").Text(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d, 2 players)")))
      << board.OneOfClass("reported").Text();
  EXPECT_EQ(board.OneOfClass("trades-on").Text(), "league day 1");
}

TEST_F(WebLeague, AMembersSiteShowsTheLeaguesRankingAndItsOwn) {
  // The second league day's market brings the ranking of the board's report.
  folder.clock.date = "01-06-2027";
  // On the first day the host had no report yet when it sent the market, so no ranking could come
  // with it. This second round carries one back to the board.
  for (const auto& step : std::vector<std::vector<std::string>>{
           {"-w", "host", "league", "day"},
           {"-w", "host", "league", "send", "mail"},
           {"league", "receive", "mail"}}) {
    const auto done = folder.Run(step);
    ASSERT_EQ(done.status, 0) << step.back() << ": " << done.err;
  }
  ASSERT_EQ(Web().status, 0);
  const auto index = Page("index.html");
  EXPECT_EQ(index->ByName("h1").at(0)->Text(), "Harbour League");
  EXPECT_TRUE(Has(index->ByClass("sub").at(0)->Text(),
                  "Harbour <BBS> in the league, the market of 01-06-2027 (league day 2)"))
      << index->ByClass("sub").at(0)->Text();
  // A member's page has two rankings: the league's, which names a board in each row, and the
  // board's own under board-investors. Two players on the one board make two rows in each.
  const auto league = index->ById("investors").ByClass("board");
  ASSERT_EQ(league.size(), 2u);
  for (const Node* board : league) EXPECT_EQ(board->Text(), "Harbour <BBS>");
  EXPECT_EQ(index->ById("board-investors").ByClass("player").size(), 2u);
  EXPECT_EQ(index->ById("board-2").OneOfClass("name").Text(), "Harbour <BBS>");
  // The shares available are the board's allotment less its holdings.
  const data::StockTable stocks = data::ReadStockFile();
  for (int s = 1; s <= data::kStockCount; ++s)
    EXPECT_EQ(Shown(index->ById("stock-" + std::to_string(s)).OneOfClass("available").Text()),
              data::ValueOf(stocks[s - 1].sharesIssued) - data::ValueOf(stocks[s - 1].sharesHeld));
}

}  // namespace
