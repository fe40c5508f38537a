// The system's random source on Windows: RtlGenRandom (advapi32, which
// every program links already), as libsodium takes its bytes there too.
#include <windows.h>
#include <ntsecapi.h>

#include <cerrno>

#include "game/random_source.h"

namespace game {

std::uint32_t SystemSeed() {
  return SeedFrom([](void* buffer, std::size_t size) -> ssize_t {
    if (RtlGenRandom(buffer, static_cast<ULONG>(size))) return static_cast<ssize_t>(size);
    errno = EIO;
    return -1;
  });
}

}  // namespace game
