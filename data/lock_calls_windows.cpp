// The data lock's calls on Windows (see lock_calls.h). Windows sends no
// word of a close, so waiters pause and look. Its byte-range locks are the
// whole-file lock too (the file seam locks one byte of its own for that),
// and two ranges never meet, so the queue works on every Windows file
// system that locks at all.
#include "data/lock_calls.h"

#include <windows.h>

namespace data::lock_calls {

std::int64_t MonotonicNanos() {
  // The performance counter is the same machine-wide clock in every
  // process.
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart;
  return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

bool QueueWorksOn(int) { return true; }

int OpenCloseWatcher() { return -1; }
int WatchCloses(int, const std::string&) { return -1; }
void UnwatchCloses(int, int) {}
bool WaitForCloses(int, int) { return false; }
void DrainCloses(int) {}
void CloseCloseWatcher(int) {}

}  // namespace data::lock_calls
