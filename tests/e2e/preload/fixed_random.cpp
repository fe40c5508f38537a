// Loaded first into a program under test (LD_PRELOAD): getrandom gives the
// bytes TWY_TEST_RANDOM names (hex digits), from the first on every call,
// so that the seed of a market day the tool runs is the test's; without
// the variable, the system's own. Never part of a program that ships.
#include <dlfcn.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" ssize_t getrandom(void* buffer, std::size_t size, unsigned int flags) {
  const char* hex = std::getenv("TWY_TEST_RANDOM");
  const std::size_t digits = hex ? std::strlen(hex) : 0;
  if (digits < 2) {
    using Real = ssize_t (*)(void*, std::size_t, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getrandom"));
    return real(buffer, size, flags);
  }
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t at = (2 * i) % (digits - digits % 2);
    const int high = HexDigit(hex[at]), low = HexDigit(hex[at + 1]);
    out[i] = static_cast<unsigned char>(high < 0 || low < 0 ? 0 : high * 16 + low);
  }
  return static_cast<ssize_t>(size);
}
