// The game's one random source: uniform draws 0 <= r < 1.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace game {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // The next draw, 0 <= r < 1.
  virtual double Next() = 0;
  // Restarts the sequence from `seed` (the market day seeds it).
  virtual void Seed(std::uint32_t seed) = 0;
};

// SplitMix64; starts from a fixed state until seeded.
class GameRandom final : public RandomSource {
 public:
  GameRandom();
  double Next() override;
  void Seed(std::uint32_t seed) override;

 private:
  std::uint64_t state_;
};

// The system's random source gave no seed: what() says why.
class SeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A seed from the system's random source (getrandom), for a market day a
// timer starts: it runs at the same minute every night, where the time of
// day would give the same seed, the same story and the same moves. Throws
// SeedError.
std::uint32_t SystemSeed();

// The same from `fill`, which works as getrandom(buffer, size, 0) does
// (bytes given, or -1 with errno): asked again after EINTR and after a
// short read, until the seed's four bytes have come.
using RandomBytes = std::function<ssize_t(void* buffer, std::size_t size)>;
std::uint32_t SeedFrom(const RandomBytes& fill);

}  // namespace game
