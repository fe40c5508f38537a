// SplitMix64: small, fast, and the same sequence on every platform.
#include "game/random_source.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace game {
namespace {
// Chosen so that the first draw of an unseeded run is 0.587: the dividend
// draw of a call without a market day (x = 53) then pays nothing, so calling
// again and again cannot collect the same dividend.
constexpr std::uint64_t kInitialState = 0x5457594E00000000ull;
}  // namespace

GameRandom::GameRandom() : state_(kInitialState) {}

double GameRandom::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

void GameRandom::Seed(std::uint32_t seed) { state_ = seed; }

std::uint32_t SeedFrom(const RandomBytes& fill) {
  unsigned char bytes[4];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    errno = 0;
    const ssize_t n = fill(bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw SeedError(std::string("the system's random source gave no seed (getrandom: ") +
                      (n < 0 ? std::strerror(errno) : "no bytes") + ")");
    got += static_cast<std::size_t>(n);
  }
  // Read the same on every machine, whatever its byte order.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace game
