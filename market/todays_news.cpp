// Today's financial news: what the latest market day did, read from the
// day file and the stock table. Nothing here changes the tables.
#include "market/todays_news.h"

#include <string>

#include "data/number_text.h"
#include "game/format_amount.h"
#include "game/game.h"
#include "game/visible_text.h"

namespace market {
namespace {

constexpr std::size_t kNameWidth = 35;  // name, blank and code fill 36 columns
constexpr std::size_t kColumnWidth = 6;

// The amount right-aligned in six columns. A longer amount keeps only its
// last six characters ("1 234.56" shows "234.56", "-123.45" shows "123.45")
// so that the columns never move.
std::string Column(const std::string& amount) {
  const std::string padded = std::string(kColumnWidth, ' ') + amount;
  return padded.substr(padded.size() - kColumnWidth);
}

// Difference of two stored values as the amount the caller sees.
std::string ChangeAmount(const std::string& now, const std::string& before) {
  return game::FormatAmount(data::NumberText(data::ValueOf(now) - data::ValueOf(before)));
}

std::string QuoteLine(const data::Stock& stock) {
  std::string line = game::VisibleText(stock.companyName + " " + stock.stockCode);
  const std::size_t used = stock.companyName.size() + stock.stockCode.size();
  if (used < kNameWidth) line.append(kNameWidth - used, ' ');
  line += Column(game::FormatAmount(stock.price));
  line += "    " + Column(game::FormatAmount(stock.highPrice));
  line += "     " + Column(game::FormatAmount(stock.lowPrice));
  line += "     " + Column(ChangeAmount(stock.price, stock.price1DayAgo));
  return line;
}

}  // namespace

void ShowTodaysNews(game::Game& game) {
  game.ClearScreen();
  game.Colour(door::kWhite);
  game.PrintLine("From the wires today...");
  game.Colour(door::kWhite);
  game.PrintLine("Today's top news story");
  game.Colour(door::kBlue);
  game.PrintLine(game::VisibleText(game.day.topStory));
  game.Colour(door::kWhite);
  game.PrintLine("On the markets the index is:  " + game::FormatAmount(game.day.indexToday));
  game.Colour(door::kWhite);
  game.PrintLine("Change from yesterday is:  " +
                 ChangeAmount(game.day.indexToday, game.day.index1DayAgo));
  game.PrintLine();
  game.Colour(door::kBrown);
  game.PrintLine("Individual stocks read:               Ask        HI         LO        CHG");
  for (const data::Stock& stock : game.stocks) {
    game.Colour(door::kBrown);
    game.PrintLine(QuoteLine(stock));
  }
  game.PrintLine();
  game::Pause(game);
}

}  // namespace market
