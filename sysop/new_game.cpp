// new: a game folder made from a world, the default one or another.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "data/data_files.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/file_scan.h"
#include "sysop/game_folder.h"
#include "sysop/platform.h"
#include "sysop/sysop_log.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

// Makes a game by copying the four files of a world into a folder that holds none yet. The world
// is found, test-loaded and read into memory first; only then is the target folder prepared,
// entered, locked and written, so a bad world stops the command before the folder is touched. The
// names below serve both sides: joined to the world's path for reading, and bare, in the current
// folder, when looking for a game already there.
constexpr const char* kWorldFiles[] = {data::kStockFile, data::kPlayerFile, data::kDayFile,
                                       data::kNewsFile};

constexpr const char* kWorldHolds =
    "a world is a folder holding stock.dat, trduser.dat, dayfile.dat and news.dat";

// The world given with --from, named as given in every complaint, so the
// sysop sees that the source is wrong, not the game folder.
fs::path WorldFrom(const std::string& from) {
  std::error_code error;
  const fs::file_status status = fs::status(from, error);
  if (!fs::exists(status))
    throw ToolError(from + ": the world to make the game from is not there; " + kWorldHolds);
  if (!fs::is_directory(status))
    throw ToolError(from + ": the world to make the game from is not a folder; " + kWorldHolds);
  // Absolute, so the log line names the same place whatever folder is current: ../w typed in /a/b
  // becomes /a/w when no links are involved.
  return fs::weakly_canonical(fs::absolute(from));
}

// The world must load as a game before it becomes one.
void CheckWorld(const fs::path& world) {
  // Looks before the reader opens the file, so a missing one is answered with what a world must
  // hold.
  const auto in_world = [&world](const char* name) {
    if (!fs::exists(world / name))
      throw ToolError(world.string() + ": the world to make the game from holds no " + name +
                      "; " + kWorldHolds);
    return (world / name).string();
  };
  data::ReadStockFile(in_world(data::kStockFile));
  data::ReadPlayerFile(in_world(data::kPlayerFile));
  data::ReadDayFile(in_world(data::kDayFile));
  data::ReadNewsFile(in_world(data::kNewsFile));
}

}  // namespace

int NewGame(const Args& args, Context& context) {
  std::string folder;
  std::optional<std::string> from;
  std::size_t i = 0;
  // RunTool puts --into and the -w folder in front even when no -w was typed; the folder is then
  // empty. Anywhere else --into is an unknown option.
  if (args.size() >= 2 && args[0] == "--into") {  // the tool's -w, put first
    folder = args[1];
    i = 2;
  }
  for (; i < args.size(); ++i) {
    if (args[i] == "--from") {
      if (i + 1 == args.size()) throw UsageError("--from needs the folder of a world");
      if (from) throw UsageError("--from is given twice; give one world");
      from = args[++i];
      if (from->empty()) throw UsageError("--from needs a folder name, not an empty one");
    } else {
      throw UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  const fs::path world =
      from ? WorldFrom(*from) : fs::weakly_canonical(fs::absolute(DefaultWorld(context)));
  CheckWorld(world);
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : kWorldFiles) {
    auto content = ReadForScan((world / name).string());
    if (!content) throw ToolError((world / name).string() + ": cannot be read");
    files.emplace_back(name, std::move(*content));
  }
  const std::string shown = PrepareFolder(folder);
  InFolder in_folder(folder);
  // Taken once the folder is entered and before the look for an old game, so that look and the
  // write happen under one lock.
  FolderLock lock(LockUse::kWrite);
  // symlink_status does not follow links, so a dangling link by one of these names also counts as
  // a game.
  for (const char* name : kWorldFiles)
    if (fs::exists(fs::symlink_status(name)))
      throw ToolError(shown + " already holds a game (" + name +
                      "); new never overwrites one - pick another folder");
  WriteNewGame(files);
  // Logged after the write, since LogEvent's complaint says the change is made, and while
  // in_folder holds, since twy.log is opened by its bare name.
  LogEvent("new: made a game from " + world.string(), context.err);
  context.out << "made a new game in " << Echoed(shown) << " from " << Echoed(world.string())
              << "\n";
  if (RunsAsRoot())
    context.out << "note: the folder and its files belong to root; give them to the user the "
                   "board runs doors as:\n  chown -R USER: " << Echoed(shown) << "\n";
  return 0;
}

}  // namespace sysop
