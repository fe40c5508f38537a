// Loading and ranking through the game's own code, so that the tool and a
// call never disagree on what the files hold or who leads.
#include "sysop/game_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "data/data_files.h"
#include "data/net_worth.h"
#include "game/ranking.h"

namespace sysop {

InFolder::InFolder(const std::string& dir) {
  if (dir.empty()) return;
  start_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Windows opens no folder as a descriptor: the way back is its path.
  std::error_code unknown;
  if (start_ < 0) start_path_ = std::filesystem::current_path(unknown).string();
  if (::chdir(dir.c_str()) != 0) {
    const int error = errno;
    if (start_ >= 0) ::close(start_);
    start_ = -1;
    throw ToolError(dir + ": cannot go into the game folder: " + std::strerror(error));
  }
}

InFolder::~InFolder() {
  if (start_ < 0 && !start_path_.empty()) {
    std::error_code ignored;
    std::filesystem::current_path(start_path_, ignored);
  }
  if (start_ < 0) return;
  // Only the tests run on after a command; they notice a folder not left.
  (void)!::fchdir(start_);
  ::close(start_);
}

std::string DefaultWorld(const Context& context) {
  for (const std::string& dir : context.world_dirs)
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / data::kStockFile))
      return dir;
  throw ToolError("the default world is not where it was installed; give a world with "
                  "--from DIR");
}

std::string PrepareFolder(const std::string& folder) {
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw ToolError(folder + ": cannot make the folder: " + error.message());
  }
  return std::filesystem::absolute(folder.empty() ? "." : folder).lexically_normal().string();
}

void LoadTables(game::Game& game) {
  game.stocks = data::ReadStockFile();
  game.day = data::ReadDayFile();
  game.players = data::ReadPlayerFile();
  for (int r = 1; r <= game.players.playerCount; ++r)
    game.NetWorth(r) = data::NetWorthOf(game.stocks, game.Row(r));
}

void RankPlayers(game::Game& game) { game::SortPlayersByNetWorth(game); }

}  // namespace sysop
