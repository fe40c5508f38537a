// market-day: the first call of the day's market day, run ahead of it by a
// nightly job so that no caller waits for it.
#include <ostream>

#include "data/data_files.h"
#include "flow/settings.h"
#include "game/failure.h"
#include "game/random_source.h"
#include "league/league_settings.h"
#include "league/member.h"
#include "market/market_day.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

data::NewsTable ReadNews() {
  try {
    return data::ReadNewsFile();
  } catch (const data::FileError& error) {
    throw ToolError(std::string("the market day cannot run: ") + error.what());
  }
}

}  // namespace

std::uint32_t TimedSeed(Context& context, const std::string& what) {
  try {
    return context.timed_seed();
  } catch (const game::SeedError& error) {
    throw ToolError(what + " cannot run: " + error.what() + "; nothing changed");
  }
}

int MarketDay(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("market-day takes no arguments");
  RequireFolderOwner();
  // A member's market is the league's: one of its own would part from it.
  const auto log = [&](const std::string& line) {
    context.err << "tradewyn-sysop market-day: " << Echoed(line) << "\n";
  };
  if (league::IsMemberFolder(flow::kSettingsFile, log))
    throw ToolError("this board is a member of a league, whose host makes the market (league "
                    "receive applies it); nothing changed");
  const std::uint32_t seed = TimedSeed(context, "the market day");
  Session session(context.clock);
  game::Game& game = session.game;
  const std::string today = game.clock.TodayDateText();
  // As at a call's logon, and made the same way.
  bool ran = false;
  ChangeWithMarketDay(
      session, ReadNews,
      [&](bool market_day_ran) {
        ran = market_day_ran;
        return ran ? game::Touches::kAllThree : game::Touches::kNothing;
      },
      seed);
  if (!ran) {
    context.out << "today's market day (" << today << ") has already run; nothing changed\n";
    return 0;
  }
  LogEvent("market-day: ran the market day of " + today, context.err);
  context.out << "ran the market day of " << today << ": " << EchoedCp437(game.day.topStory)
              << "\n";
  return 0;
}

}  // namespace sysop
