// The game's one random source: uniform draws 0 <= r < 1.
#pragma once

#include <cstdint>

namespace game {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // The next draw, 0 <= r < 1.
  virtual double Next() = 0;
  // Restarts the sequence from `seed` (the market day seeds it from the
  // seconds since midnight).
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

}  // namespace game
