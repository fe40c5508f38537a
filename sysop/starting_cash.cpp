// starting-cash: what a new player receives, the day file's line 9.
#include <ostream>
#include <regex>

#include "data/number_text.h"
#include "game/format_amount.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/stored_form.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

constexpr double kMostStartingCash = 1e9;

// Digits with at most two decimals: a new player's cash is this text as
// typed, so it must read back as the amount announced.
bool IsAmount(const std::string& text) {
  static const std::regex amount(R"(\d{1,10}(\.\d{1,2})?)");
  return std::regex_match(text, amount) && data::ValueOf(text) > 0 &&
         data::ValueOf(text) <= kMostStartingCash;
}

}  // namespace

int StartingCash(const Args& args, Context& context) {
  if (args.size() != 1) throw UsageError("starting-cash takes one amount, e.g. starting-cash 5000");
  const std::string& amount = args[0];
  if (!IsAmount(amount))
    throw UsageError("\"" + amount +
                     "\" is not an amount from 0.01 to 1000000000 with at most two decimals, "
                     "written without blanks or commas");
  RequireFolderOwner();
  Session session(context.clock);
  data::DayFile& day = session.game.day;
  std::string before;
  ChangeTables(session, [&] {
    before = day.startingCash;
    day.startingCash = amount;
    KeepStoredForm(session.game.stocks, session.game.players);  // only the day file changes
    return game::Touches::kAllThree;
  });
  LogEvent("starting-cash: " + before + " -> " + amount, context.err);
  context.out << "a new player now receives $" << game::FormatAmount(amount) << " (was $"
              << game::FormatAmount(before) << ")\n";
  return 0;
}

}  // namespace sysop
