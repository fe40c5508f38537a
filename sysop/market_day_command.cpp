// market-day: the first call of the day's market day, run ahead of it by a
// nightly job so that no caller waits for it.
#include <ostream>

#include "market/market_day.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/sysop_log.h"

namespace sysop {

int MarketDay(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("market-day takes no arguments");
  RequireFolderOwner();
  FolderLock lock(FolderLock::kChange);
  Session session(context.clock);
  game::Game& game = session.game;
  LoadTables(game);
  const std::string today = game.clock.TodayDateText();
  if (today == game.day.lastMarketDate) {
    context.out << "today's market day (" << today << ") has already run; nothing changed\n";
    return 0;
  }
  try {
    market::MarketDay(game);
  } catch (const door::ProgramEnd&) {
    throw ToolError("the market day failed: " + session.door.failure);
  }
  WriteChange({&game.stocks, &game.players, nullptr});
  LogEvent("market-day: ran the market day of " + today, context.err);
  context.out << "ran the market day of " << today << ": " << game.day.topStory << "\n";
  return 0;
}

}  // namespace sysop
