// The game's context: the one object every operation works on.
//
// It owns the tables loaded from the data files, the net worths, the caller's
// row and name, and refers to the door link, the clock and the random source.
// Nothing else in the game is global. The small print helpers below put a
// text into OutLine and call the matching door operation, so screens read as
// a list of lines in their colours.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_change.h"
#include "data/file_system.h"
#include "data/seen_file.h"
#include "data/tables.h"
#include "door/door_link.h"
#include "game/clock.h"
#include "game/random_source.h"

namespace game {

inline constexpr int kNoRow = -1;

// How long a node waits for another node's change to the data files before
// it gives up and hands the caller back to the board.
inline constexpr int kDataLockLimitSeconds = 30;

struct Game {
  Game(door::DoorLink& door_link, Clock& system_clock, game::RandomSource& rng)
      : door(door_link), clock(system_clock), random(rng) {}

  door::DoorLink& door;
  Clock& clock;
  game::RandomSource& random;

  data::StockTable stocks;
  data::PlayerTable players;
  data::DayFile day;
  std::array<float, data::kMaxPlayers + 1> netWorth{};  // NetWorth[row - 1]

  // The tables as the files held them when this call last read or wrote
  // them, row for row in the order of `players`. A row that still reads so
  // is this call's own and keeps its exact texts (a number text's leading
  // blank, which reading drops); a row that differs was changed by another
  // node.
  struct FileView {
    data::StockTable stocks;
    data::PlayerTable players;
    data::DayFile day;
    // Each file's bytes then, and whether its status can tell a later change.
    data::SeenFile stockFile, playerFile, dayFile;
  } lastRead;

  std::string callerName;  // CallerName
  int callerRow = kNoRow;  // CallerRow, 1-based; kNoRow when none
  bool logonComplete = false;
  bool inFailureHandler = false;
  // The tables are the data files of the game folder, shared with other
  // nodes; false when they live in memory only (tests of single screens).
  bool tablesInFiles = true;
  // Every write of a data file goes through this (tests make calls fail).
  data::FileSystem* fileSystem = &data::SystemFileSystem();
  // The files a change may write beside ChangeFiles(), by name: a league
  // member's (league::MemberFolderFiles). An unfinished change naming one
  // is finished, not dropped. Empty on a lone board.
  data::NameRule changeFilesAlso;
  // Settled: each change's files are synced before it returns. Recorded:
  // only its record is, and SettleChanges syncs them all at the call's end.
  data::Durability changeDurability = data::Durability::kSettled;
  // The commit record as this call's last change left it, so that the next
  // change appends to it without reading it back.
  data::LogMemory changeLog;
  // The files this call's recorded changes wrote, each once: synced before
  // the lock is taken to settle them, so that the settling under it finds
  // them clean.
  std::vector<std::string> filesRecorded;
  // The player file's text of the table a change last formatted, with that
  // table: formatting is the dearest part of a change, and a change that
  // finds the players as then (the recording at a call's end, say) takes
  // the text again.
  struct PlayerText {
    data::PlayerTable table;
    std::string text;
  };
  std::optional<PlayerText> lastPlayerText;
  // How long a change waits for another node's (tests shorten it).
  std::chrono::milliseconds lockLimit = std::chrono::seconds(kDataLockLimitSeconds);

  // Stock s (1 to 15).
  data::Stock& Stock(int s) { return stocks.at(s - 1); }
  // Player row r (1 to playerCount).
  data::Player& Row(int r) { return players.rows.at(r - 1); }
  data::Player& Caller() { return Row(callerRow); }
  float& NetWorth(int r) { return netWorth.at(r - 1); }

  door::DoorState& state() { return door.state; }

  // Recomputes the caller's NetWorth entry from cash and holdings at today's
  // prices (the main menu does this on every pass).
  void UpdateCallerNetWorth();

  // Colour settings.
  void Colour(int n) { door.state.SetColour(n); }
  void TitleColours() { door.state.SetTitleColours(); }
  void InverseColours() { door.state.SetInverseColours(); }

  // Prints `text` and ends the line.
  void PrintLine(std::string_view text = {});
  // Prints `text`, line left open.
  void Print(std::string_view text);
  // Prints `text` with its bracketed keys highlighted and ends the line.
  void PrintKeysLine(std::string_view text);
  // Shows `prompt` and returns the line typed.
  std::string Input(std::string_view prompt);
  // The same, with the prompt's bracketed keys highlighted.
  std::string InputKeys(std::string_view prompt);
  void ClearScreen() { door.DoorClearScreen(); }
};

// "Press [ENTER] to continue..." in colour 1; the line typed is ignored.
void Pause(Game& game);

// A menu's heading: "TRADEWYN:  " in `colour`, `title` in title colours,
// then a rule of hyphens under "TRADEWYN:" and "=" under the title.
void ShowHeading(Game& game, int colour, std::string_view title);

}  // namespace game
