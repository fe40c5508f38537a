// The data lock's calls on Linux (see lock_calls.h): CLOCK_MONOTONIC,
// fstatfs and inotify.
#include "data/lock_calls.h"

#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace data::lock_calls {

std::int64_t MonotonicNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// As on local Linux file systems. On NFS, SMB, FUSE and cluster file
// systems flock may be made of byte-range locks, which a ticket would then
// block.
bool QueueWorksOn(int fd) {
  struct statfs where {};
  if (::fstatfs(fd, &where) != 0) return false;
  switch (static_cast<unsigned long>(where.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1:  // ZFS
      return true;
    default:
      return false;
  }
}

int OpenCloseWatcher() { return inotify_init1(IN_CLOEXEC | IN_NONBLOCK); }

int WatchCloses(int instance, const std::string& path) {
  return inotify_add_watch(instance, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DONT_FOLLOW);
}

void UnwatchCloses(int instance, int watch) { inotify_rm_watch(instance, watch); }

bool WaitForCloses(int instance, int timeout_ms) {
  pollfd ready{instance, POLLIN, 0};
  return ::poll(&ready, 1, timeout_ms) > 0;
}

void DrainCloses(int instance) {
  alignas(inotify_event) char events[4096];
  while (::read(instance, events, sizeof events) > 0) {
  }
}

void CloseCloseWatcher(int instance) { ::close(instance); }

}  // namespace data::lock_calls
