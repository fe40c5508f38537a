// A timed market day's seed from the system's random source: asked again
// after an interruption and a short read, and a clear failure when none.
#include "game/random_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

TEST(SystemSeed, TakesFourBytesThroughInterruptionsAndShortReads) {
  // EINTR, then one byte, then the other three, in little-endian order.
  const std::vector<std::vector<unsigned char>> given = {{}, {0x78}, {0x56, 0x34, 0x12}};
  std::size_t call = 0;
  std::vector<std::size_t> asked;
  const std::uint32_t seed = game::SeedFrom([&](void* buffer, std::size_t size) -> ssize_t {
    asked.push_back(size);
    const std::vector<unsigned char>& bytes = given.at(call++);
    if (bytes.empty()) {
      errno = EINTR;
      return -1;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<ssize_t>(bytes.size());
  });
  EXPECT_EQ(seed, 0x12345678u);
  EXPECT_EQ(asked, (std::vector<std::size_t>{4, 4, 3}));
}

TEST(SystemSeed, ASystemThatGivesNoneIsAnError) {
  const struct {
    int error;
    ssize_t returned;
    const char* says;
  } cases[] = {
      {ENOSYS, -1, "(getrandom: Function not implemented)"},
      {0, 0, "(getrandom: no bytes)"},
  };
  for (const auto& c : cases) {
    try {
      game::SeedFrom([&](void*, std::size_t) {
        errno = c.error;
        return c.returned;
      });
      ADD_FAILURE() << c.says;
    } catch (const game::SeedError& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("the system's random source gave no seed ") + c.says);
    }
  }
}

TEST(SystemSeed, TwoSeedsOfTheSystemDiffer) {
  EXPECT_NE(game::SystemSeed(), game::SystemSeed());  // one run in 2^32 draws the same
}

}  // namespace
