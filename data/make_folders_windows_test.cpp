// Paths as a Windows sysop writes them, with '\' and a drive: the folder
// that holds a file, and folders made with those above them.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/path_text.h"
#include "data/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PathsOnWindows, TheFolderOfAPathIsFoundAtEitherSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\BBS\\league\\twy.key", "C:\\BBS\\league"},
      {"C:\\BBS/league\\twy.key", "C:\\BBS/league"},
      {"C:/BBS/twy.key", "C:/BBS"},
      {"C:\\twy.key", "C:\\"},
      {"C:twy.key", "C:."},
      {"\\twy.key", "\\"},
      {"twy.key", "."},
      {"league\\twy.key", "league"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::FolderOf(c.path), c.folder) << c.path;
}

TEST(PathsOnWindows, FoldersNamedWithBackslashesAreMadeWithThoseAboveThem) {
  testing_support::TempDir dir;
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(data::MakeFolders(data::SystemFileSystem(), here + "\\league\\spool\\out\\"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("league/spool/out"));
  EXPECT_EQ(data::MakeFolders(data::SystemFileSystem(), "league\\spool\\in"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("league/spool/in"));
}

}  // namespace
