// new: a game folder made from a world, the default one or another.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "data/data_files.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/file_scan.h"
#include "sysop/game_folder.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWorldFiles[] = {data::kStockFile, data::kPlayerFile, data::kDayFile,
                                       data::kNewsFile};

std::string DefaultWorld(const Context& context) {
  for (const std::string& dir : context.world_dirs)
    if (!dir.empty() && fs::exists(fs::path(dir) / data::kStockFile)) return dir;
  throw ToolError("the default world is not where it was installed; give a world with "
                  "--from DIR");
}

// The world must load as a game before it becomes one.
void CheckWorld(const fs::path& world) {
  data::ReadStockFile(world / data::kStockFile);
  data::ReadPlayerFile(world / data::kPlayerFile);
  data::ReadDayFile(world / data::kDayFile);
  data::ReadNewsFile(world / data::kNewsFile);
}

}  // namespace

int NewGame(const Args& args, Context& context) {
  std::string folder;
  std::string from;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--into" && i + 1 < args.size()) {
      folder = args[++i];
    } else if (args[i] == "--from") {
      if (i + 1 == args.size()) throw UsageError("--from needs the folder of a world");
      from = args[++i];
    } else {
      throw UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  const fs::path world = fs::weakly_canonical(fs::absolute(from.empty() ? DefaultWorld(context) : from));
  CheckWorld(world);
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : kWorldFiles) {
    auto content = ReadForScan(world / name);
    if (!content) throw ToolError((world / name).string() + ": cannot be read");
    files.emplace_back(name, std::move(*content));
  }
  if (!folder.empty()) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw ToolError(folder + ": cannot make the folder: " + error.message());
  }
  const std::string shown = fs::absolute(folder.empty() ? "." : folder).lexically_normal();
  InFolder in_folder(folder);
  FolderLock lock(LockUse::kWrite);
  for (const char* name : kWorldFiles)
    if (fs::exists(fs::symlink_status(name)))
      throw ToolError(shown + " already holds a game (" + name +
                      "); new never overwrites one - pick another folder");
  WriteNewGame(files);
  LogEvent("new: made a game from " + world.string(), context.err);
  context.out << "made a new game in " << shown << " from " << world.string() << "\n";
  if (::geteuid() == 0)
    context.out << "note: the folder and its files belong to root; give them to the user the "
                   "board runs doors as:\n  chown -R USER: " << shown << "\n";
  return 0;
}

}  // namespace sysop
