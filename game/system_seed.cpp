// The system's random source, for a seed no clock can give away.
#include <sys/random.h>

#include "game/random_source.h"

namespace game {

std::uint32_t SystemSeed() {
  return SeedFrom([](void* buffer, std::size_t size) { return ::getrandom(buffer, size, 0); });
}

}  // namespace game
