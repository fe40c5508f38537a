// A call reads a data file again only when it changed, and a call that
// changes nothing writes nothing, counted from the program's system calls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/file_traffic.h"
#include "tests/e2e/harness.h"

namespace {

TEST(FileTraffic, ACallThatChangesNothingWritesNothingAndReadsEachFileOnce) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King", "--ascii"});
  // The first call enrols; the second writes the files as this game does.
  ASSERT_EQ(e2e::RunPiped(run, "\n\n\n\nx\n").status, 0);
  ASSERT_EQ(e2e::RunPiped(run, "\n\n\n\nx\n").status, 0);
  const std::string players = world.Read("trduser.dat");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past the files' clock tick
  // Position, top investors twice (the ranking), a refused sale, the exit.
  const auto traffic = e2e::TraceFileTraffic(run, "\n\n\n\n1\n\n3\n\n3\n\n9\n\n2\n1\n5\n\n4\nx\n");
  if (!traffic) GTEST_SKIP() << "strace is not installed";
  ASSERT_EQ(traffic->result.status, 0) << traffic->result.output;
  EXPECT_NE(traffic->result.output.find("Recording changes..."), std::string::npos);
  // The logon's read and the refused sale; the ranking already in order,
  // a dividend not due and the recording of files as they stand take none.
  EXPECT_EQ(traffic->lock_takes, 2);
  EXPECT_EQ(traffic->reads, 3) << traffic->lock_takes << " lock takes";
  EXPECT_EQ(traffic->files_written, 0);
  EXPECT_EQ(traffic->changes, 0);
  EXPECT_EQ(world.Read("trduser.dat"), players);
}

TEST(FileTraffic, AChangeWritesTheFilesItChangesAndTheyAreReadOnceAgain) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King", "--ascii"});
  ASSERT_EQ(e2e::RunPiped(run, "\n\n\n\nx\n").status, 0);
  ASSERT_EQ(e2e::RunPiped(run, "\n\n\n\nx\n").status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Buy five of stock 2 (both files change), then top investors and out.
  const auto traffic = e2e::TraceFileTraffic(run, "\n\n\n\n9\n\n1\n2\n5\n\n4\n3\n\nx\n");
  if (!traffic) GTEST_SKIP() << "strace is not installed";
  ASSERT_EQ(traffic->result.status, 0) << traffic->result.output;
  EXPECT_EQ(traffic->changes, 1);
  EXPECT_EQ(traffic->files_written, 2);
  // The first read of each; a file this call wrote is read again only while
  // the file clock's tick of its writing lasts (how many takes fall in it
  // depends on the machine's speed), never at every take as before.
  EXPECT_GE(traffic->reads, 3);
  EXPECT_LT(traffic->reads, 3 * traffic->lock_takes) << traffic->lock_takes << " lock takes";
}

}  // namespace
