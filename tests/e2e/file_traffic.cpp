// Counting a call's file traffic from an strace log.
#include "tests/e2e/file_traffic.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

std::optional<FileTraffic> TraceFileTraffic(const Run& run, const std::string& keys) {
  const char* const strace = "/usr/bin/strace";
  if (access(strace, X_OK) != 0) return std::nullopt;
  const std::filesystem::path log = run.dir.parent_path() / (run.dir.filename().string() + ".trace");
  Run traced = run;
  traced.program = strace;
  // -y: each descriptor with the file it is open on.
  traced.args = {"-f", "-qq", "-y", "-e", "trace=openat,write,pwrite64,fdatasync,ftruncate,flock",
                 "-o", log.string(), run.program};
  traced.args.insert(traced.args.end(), run.args.begin(), run.args.end());
  FileTraffic traffic;
  traffic.result = RunPiped(traced, keys);
  std::ifstream in(log);
  std::string line;
  bool record_written = false;  // since the record's last sync
  while (std::getline(in, line)) {
    if (line.find("flock(") != std::string::npos && line.find("LOCK_EX") != std::string::npos &&
        line.find("= 0") != std::string::npos)
      ++traffic.lock_takes;
    // A file opened without following a link is opened only to be synced.
    if (line.find("O_RDONLY") != std::string::npos && line.find("O_NOFOLLOW") == std::string::npos)
      for (const char* name : {"\"stock.dat\"", "\"trduser.dat\"", "\"dayfile.dat\""})
        if (line.find(name) != std::string::npos) ++traffic.reads;
    if (line.find("openat(") != std::string::npos && line.find("O_WRONLY") != std::string::npos)
      for (const char* name : {"\"stock.dat\"", "\"trduser.dat\"", "\"dayfile.dat\""})
        if (line.find(name) != std::string::npos) ++traffic.files_written;
    // The record emptied (its sync is no change's).
    if (line.find("ftruncate(") != std::string::npos &&
        line.find("/twy.commit>, 0)") != std::string::npos)
      record_written = false;
    // A change: the commit record written (or a record added to it), then
    // synced (its commit point).
    if ((line.find("write(") != std::string::npos || line.find("pwrite64(") != std::string::npos) &&
        line.find("/twy.commit>") != std::string::npos)
      record_written = true;
    if (line.find("fdatasync(") != std::string::npos &&
        line.find("/twy.commit>") != std::string::npos && line.find("= 0") != std::string::npos &&
        record_written) {
      ++traffic.changes;
      record_written = false;
    }
  }
  std::filesystem::remove(log);
  return traffic;
}

}  // namespace e2e
