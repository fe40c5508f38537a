// The data lock's calls to the system beyond the file seam (see
// data_lock.h): the machine's clock its tickets are taken from, whether the
// queue of tickets works on the lock's file system, and word of each close
// of the lock file, which wakes a waiter.
#pragma once

#include <cstdint>
#include <string>

namespace data::lock_calls {

// A clock every process of this machine reads alike, in nanoseconds.
std::int64_t MonotonicNanos();

// Whether the whole-file lock and byte-range locks on this file stay apart,
// so that a ticket never blocks the lock itself.
bool QueueWorksOn(int fd);

// Word of closes: an instance for the lock's lifetime (-1 when none can be
// had: then waiters pause and look), a watch on one file for one wait.
int OpenCloseWatcher();
int WatchCloses(int instance, const std::string& path);  // -1 when none
void UnwatchCloses(int instance, int watch);
// Sleeps until word of a close came or `timeout_ms` passed (or a signal
// woke it); true when word came.
bool WaitForCloses(int instance, int timeout_ms);
// Forgets the word that has come.
void DrainCloses(int instance);
void CloseCloseWatcher(int instance);

}  // namespace data::lock_calls
