// Bounded reads: what is read whole, what is refused, and at which size.
#include "base/bounded_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace base {
namespace {

using testing_support::TempDir;

// Runs ReadBounded and CheckBounded on real files, pipes, links and /proc entries through the
// default system calls. Each test checks the refusal together with what comes with it: the errno,
// the mode or the size, and content left empty when a read is refused. The bound is small so that
// its exact edge can be written out; the growth test alone brings bounds of its own.
constexpr std::size_t kBound = 100;

TEST(ReadBounded, AFileUpToTheBoundIsReadWholeAndOneByteMoreIsRefused) {
  TempDir dir;
  dir.Write("at", std::string(kBound, 'a'));
  dir.Write("over", std::string(kBound + 1, 'o'));
  dir.Write("empty", "");
  EXPECT_EQ(ReadBounded("at", kBound).content, std::string(kBound, 'a'));
  EXPECT_EQ(ReadBounded("at", kBound).refusal, ReadRefusal::kNone);
  EXPECT_EQ(ReadBounded("empty", kBound).refusal, ReadRefusal::kNone);
  // The status already says 101 bytes, so Judge refuses before the first read, and `size` still
  // carries the 101 for the caller's message.
  const BoundedRead over = ReadBounded("over", kBound);
  EXPECT_EQ(over.refusal, ReadRefusal::kTooLarge);
  EXPECT_EQ(over.size, kBound + 1);
  EXPECT_EQ(over.content, "");
  // CheckBounded shares Judge with the reader, so both must agree at the edge: 100 > 100 is false
  // and passes, 101 is refused.
  EXPECT_EQ(CheckBounded("at", kBound).refusal, ReadRefusal::kNone);
  EXPECT_EQ(CheckBounded("over", kBound).refusal, ReadRefusal::kTooLarge);
}

// Not following links refuses one at the path (and only there); keeping
// the head keeps one byte past the bound of what is over it.
TEST(ReadBounded, ItsOptionsRefuseALinkAndKeepAnOversizedHead) {
  TempDir dir;
  dir.Write("file", "text");
  ASSERT_EQ(::symlink("file", "link"), 0);
  const ReadOptions no_links{.followLinks = false};
  EXPECT_EQ(ReadBounded("link", kBound).content, "text");
  const BoundedRead link = ReadBounded("link", kBound, no_links);
  EXPECT_EQ(link.refusal, ReadRefusal::kCannotOpen);
  EXPECT_EQ(link.error, ELOOP);
  EXPECT_EQ(ReadBounded("file", kBound, no_links).content, "text");

  dir.Write("at", std::string(kBound, 'a'));
  dir.Write("over", std::string(3 * kBound, 'o'));
  const ReadOptions keep{.keepHead = true};
  EXPECT_EQ(ReadBounded("at", kBound, keep).refusal, ReadRefusal::kNone);
  const BoundedRead over = ReadBounded("over", kBound, keep);
  EXPECT_EQ(over.refusal, ReadRefusal::kGrewTooLarge);
  EXPECT_EQ(over.content, std::string(kBound + 1, 'o'));
  EXPECT_EQ(ReadBounded("over", kBound).content, "");
}

TEST(ReadBounded, WhatIsNoPlainFileIsRefusedWithoutWaitingOnIt) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool (*kind)(mode_t);
  };
  // S_ISDIR and its kin are macros and have no address; a lambda without captures converts to the
  // function pointer the table holds.
  const auto is_dir = [](mode_t m) { return S_ISDIR(m); };
  const auto is_fifo = [](mode_t m) { return S_ISFIFO(m); };
  const auto is_chr = [](mode_t m) { return S_ISCHR(m); };
  const Case cases[] = {
      {"folder", [] { std::filesystem::create_directory("f"); }, is_dir},
      {"named pipe", [] { ASSERT_EQ(::mkfifo("f", 0644), 0); }, is_fifo},
      {"link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "f"); }, is_chr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make();
    // Nobody writes to the pipe, so an open without O_NONBLOCK would hang the test here instead of
    // failing it.
    const BoundedRead read = ReadBounded("f", kBound);
    EXPECT_EQ(read.refusal, ReadRefusal::kNotPlainFile);
    // Open follows the link, so the mode is that of /dev/zero, a character device, and not that of
    // a link.
    EXPECT_TRUE(c.kind(read.mode));
    EXPECT_EQ(read.content, "");
    EXPECT_EQ(CheckBounded("f", kBound).refusal, ReadRefusal::kNotPlainFile);
  }
}

TEST(ReadBounded, AFileThatCannotBeOpenedOrReadSaysWhy) {
  TempDir dir;
  const BoundedRead missing = ReadBounded("missing", kBound);
  EXPECT_EQ(missing.refusal, ReadRefusal::kCannotOpen);
  EXPECT_EQ(missing.error, ENOENT);
  // The status cannot be had: left to the reader.
  EXPECT_EQ(CheckBounded("missing", kBound).refusal, ReadRefusal::kNone);
  // A plain file by its status whose read fails: nothing is mapped at 0.
  const BoundedRead unreadable = ReadBounded("/proc/self/mem", kBound);
  EXPECT_EQ(unreadable.refusal, ReadRefusal::kCannotRead);
  EXPECT_NE(unreadable.error, 0);
  EXPECT_EQ(unreadable.content, "");
  if (::geteuid() != 0) {  // root may read anything
    dir.Write("locked", "x");
    std::filesystem::permissions("locked", std::filesystem::perms::none);
    const BoundedRead locked = ReadBounded("locked", kBound);
    EXPECT_EQ(locked.refusal, ReadRefusal::kCannotOpen);
    EXPECT_EQ(locked.error, EACCES);
  }
}

TEST(ReadBounded, AFileThatGrowsPastTheBoundWhileReadIsRefused) {
  // A /proc file says it is empty and then gives more than the bound (not
  // under qemu-user, whose own /proc/self/maps has a size).
  {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const bool sized = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size != 0;
    if (fd >= 0) ::close(fd);
    if (sized) GTEST_SKIP() << "/proc/self/maps has a size here";
  }
  // The status says 0 bytes, so Judge lets the file through; only the count kept after each append
  // finds more than 16.
  const BoundedRead read = ReadBounded("/proc/self/maps", 16);
  EXPECT_EQ(read.refusal, ReadRefusal::kGrewTooLarge);
  EXPECT_EQ(read.size, 0u);
  EXPECT_EQ(read.content, "");
  // A size of 0 is no refusal by itself: under a roomy bound the same file is read to its end.
  EXPECT_EQ(ReadBounded("/proc/self/maps", 1 << 20).refusal, ReadRefusal::kNone);
}

}  // namespace
}  // namespace base
