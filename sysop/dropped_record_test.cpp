// The tool settles what a call left as a call does: a record it cannot trust
// is dropped with a line in the game's log, whichever command meets it, and
// nothing of the sysop's is touched.
#include "sysop/data_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/file_change.h"
#include "tests/support/commit_point.h"
#include "tests/support/sysop_folder.h"

namespace {

using sysop_testing::GameFolder;

// The size test comes first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap round to a huge offset.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each command meets the same planted record in a new folder of its own, since the first command
// to meet it drops it and would leave nothing for the next.
TEST(DataAccess, EveryCommandDropsARecordNamingAFileOutsideTheGameWithALogLine) {
  const std::vector<std::vector<std::string>> commands = {
      {"players"}, {"check"}, {"bulletin"}, {"starting-cash", "6000"}, {"delete", "Bob Jones"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    GameFolder folder;
    std::filesystem::create_directory("notes");
    folder.dir.Write("notes/notes.txt", "the sysop's");
    folder.dir.Write("stock.dat.backup", "the sysop's");
    const std::string outside = (folder.dir.path() / "notes/notes.txt").string();
    // One entry names a real data file and the other a path that is none. The checks below want
    // the stock file unplanted too, so one bad name must void the whole record, not just its own
    // entry.
    testing_support::LeaveChangeAtCommitPoint(
        {{data::kStockFile, "planted"}, {outside, "planted"}});
    const auto result = folder.Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.dir.Read("notes/notes.txt"), "the sysop's");
    EXPECT_EQ(folder.dir.Read("stock.dat.backup"), "the sysop's");
    EXPECT_NE(folder.dir.Read(data::kStockFile), "planted");
    EXPECT_FALSE(data::ChangeWaiting());
    // The text starts at the colon, so whatever the log puts before it on the line is not
    // compared.
    const std::string line = ": sysop dropped the unfinished change in twy.commit (it names " +
                             outside +
                             ", which is not one of the game's data files); the data files stay "
                             "as they were";
    const auto lines = folder.LogLines();
    // Exactly one match is wanted, so a drop that is logged twice fails as well as one that is not
    // logged.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& logged) { return EndsWith(logged, line); }),
              1)
        << (lines.empty() ? "no log" : lines[0]);
  }
}

}  // namespace
