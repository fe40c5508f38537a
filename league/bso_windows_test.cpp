// The outbound on Windows: flow files name packets by their Windows paths
// (a drive letter and '\'), as binkd for Windows and the boards' mailers
// open them, whichever separators the path came with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "league/bso.h"
#include "league/ftn_address.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BsoOnWindows, AFlowFileNamesAPacketByItsWindowsPath) {
  testing_support::TempDir dir;
  std::filesystem::create_directory("outbound");
  const std::string here = std::filesystem::current_path().string();  // C:\...
  ASSERT_EQ(here.substr(1, 2), ":\\") << here;
  std::string forward = here + "/spool/m0300001.twy";
  for (char& c : forward)
    if (c == '\\') c = '/';
  const std::string windows = here + "\\spool\\m0300001.twy";
  const league::FtnNode node = *league::ParseFtnAddress("1:234/5");
  // A trailing separator of either kind is not part of the outbound's name.
  for (const std::string& outbound :
       {here + "\\outbound\\", here + "\\outbound/", here + "\\outbound"})
    EXPECT_EQ(league::NodeFilesOf(outbound, 2, node).folder, here + "\\outbound.001") << outbound;

  const auto named = league::QueueForNode("outbound", 1, node, {forward});
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, std::vector<std::string>{forward});
  EXPECT_EQ(Text("outbound/00ea0005.flo"), "^" + windows + "\n");
  // Named again in either form, it is asked for already.
  EXPECT_EQ(*league::QueueForNode("outbound", 1, node, {windows, forward}),
            std::vector<std::string>{});
  EXPECT_EQ(league::PendingForNode("outbound", 1, node), std::vector<std::string>{windows});
  // Withdrawn in the form it was queued in, the mailer's line is marked.
  EXPECT_EQ(*league::WithdrawFromNode("outbound", 1, node, {forward}),
            std::vector<std::string>{forward});
  EXPECT_EQ(Text("outbound/00ea0005.flo"), "~" + windows + "\n");
}

}  // namespace
