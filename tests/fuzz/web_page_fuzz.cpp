// The web pages from any files: stock.dat and dayfile.dat as the readers
// take them, and any names, give pages that read back well formed, where no
// text from the files makes an element or an attribute of its own, and that
// hold no control byte but line ends.
#include <algorithm>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/file_error.h"
#include "sysop/web.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/html_tree.h"

namespace {

// The input: stock.dat, a NUL, dayfile.dat, a NUL, then the players' and
// boards' names, one a line.
std::vector<std::string> Parts(std::string_view text) {
  std::vector<std::string> parts(3);
  std::size_t part = 0;
  for (const char c : text) {
    if (c == '\0' && part < 2) ++part;
    else parts[part] += c;
  }
  return parts;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

sysop::WebMarket MarketOf(const std::vector<std::string>& parts) {
  sysop::WebMarket market;
  try {
    market.stocks = data::StockTableOf(parts[0]);
  } catch (const data::FileError&) {
  }
  try {
    market.day = data::DayFileOf(parts[1]);
  } catch (const data::FileError&) {
  }
  const std::vector<std::string> names = Lines(parts[2]);
  market.kind = names.size() % 3 == 0   ? sysop::WebSiteKind::kLoneBoard
                : names.size() % 3 == 1 ? sysop::WebSiteKind::kHost
                                        : sysop::WebSiteKind::kMember;
  for (std::size_t i = 0; i < names.size() && i < 40; ++i) {
    const std::string& name = names[i];
    const std::string& board = names[names.size() - 1 - i];
    market.investors.push_back({name, board, static_cast<float>(i) * 1.5e6f});
    market.holders[i % data::kStockCount].push_back({name, board, static_cast<double>(i)});
    sysop::WebBoard known;
    known.number = static_cast<int>(i) + 1;
    known.name = board;
    known.address = name;
    known.reported = i % 2 == 0;
    known.reportTaken = name;
    market.boards.push_back(known);
  }
  if (!names.empty()) {
    market.league = names[0];
    market.boardName = names.back();
  }
  return market;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sysop::WebMarket market = MarketOf(Parts(fuzz::AsText(data, size)));
  // The index, the news and one stock's page (the stocks' pages are alike;
  // reading all fifteen back would slow the run down to a crawl).
  const std::string stock = "stock-" + std::string(size % 15 < 9 ? "0" : "") +
                            std::to_string(size % 15 + 1) + ".html";
  for (const sysop::SiteFile& file : sysop::SiteFiles(market, sysop::BuiltInStyle())) {
    if (file.name != "index.html" && file.name != "news.html" && file.name != stock) continue;
    for (const char c : file.content)
      fuzz::Require(c == '\n' || static_cast<unsigned char>(c) >= 0x20,
                    file.name + " holds a control byte");
    std::unique_ptr<html_testing::Node> page;
    try {
      page = html_testing::Parse(file.content);
    } catch (const std::exception& error) {
      fuzz::Require(false, file.name + " is not well formed: " + error.what());
    }
    const auto own = page->All([](const html_testing::Node& node) {
      static const std::vector<std::string> kOurs = {
          "#document", "html", "head", "meta", "title", "link", "body", "header", "div", "p", "a", "nav",
          "main", "h1", "h2", "section", "span", "table", "thead", "tbody", "tr", "th", "td",
          "svg", "line", "text", "polyline", "circle", "ol", "li", "footer"};
      if (std::find(kOurs.begin(), kOurs.end(), node.name) == kOurs.end()) return true;
      for (const auto& [key, value] : node.attributes)
        if (key.starts_with("on") || key == "style" || key == "src") return true;
      return false;
    });
    fuzz::Require(own.empty(), file.name + ": an element or attribute the pages never write");
  }
  return 0;
}
