// A BinkleyTerm-style outbound (BSO), as binkd and the boards' own mailers
// keep it: where a node's flow file and busy flag are, how a file is named
// in a flow file for the mailer to send, and the busy flag that keeps two
// programs from working on one node's outbound at once.
//
//   OUTBOUND/00EA0005.flo           1:234/5 when 1 is the outbound's zone
//   OUTBOUND.002/00EA0005.flo       2:234/5 (another zone: three hex digits)
//   OUTBOUND/00EA0005.pnt/00000007.flo   1:234/5.7
//
// A flow file lists files to send, one path a line; "^" (or "-") before a
// path asks the mailer to delete the file once sent, "#" to truncate it,
// "@" to leave it as it is; a line starting with "~" has been sent already
// and one starting with "!" names nothing to send. Ours are "^" lines.
// The busy flag (.bsy beside the flow file) is made with an exclusive
// create and removed when done; while another's exists, the node is left
// alone.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/file_system.h"
#include "league/ftn_address.h"

namespace league {

// An outbound could not be read or written: what() says which file and why.
class BsoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where one node's files are in an outbound whose own folder holds the
// zone `default_zone`: the folder (made by NodeFolder::Make when missing)
// and the name without its extension.
struct NodeFiles {
  std::string folder;
  std::string base;
  std::string Flow() const { return folder + "/" + base + ".flo"; }
  std::string Busy() const { return folder + "/" + base + ".bsy"; }
};
NodeFiles NodeFilesOf(const std::string& outbound, int default_zone, const FtnNode& node);

// Makes the node's folder (a zone's sibling folder, a point's .pnt folder)
// when missing; the outbound itself must exist (a mistyped one is not made).
void MakeNodeFolder(const std::string& outbound, const NodeFiles& files,
                    data::FileSystem& fs = data::SystemFileSystem());

// The paths a flow file's text still asks to send (lines not starting
// with "~" or "!"), each without its "^", "-", "#" or "@"; CR LF or LF
// line ends.
std::vector<std::string> PendingFlowPaths(const std::string& flow_text);

// How long a busy flag is waited for, and when one is another's left behind.
struct BusyRules {
  std::chrono::milliseconds wait{std::chrono::seconds(10)};
  std::chrono::milliseconds poll{std::chrono::milliseconds(100)};
  // Older than this, a flag is stale whoever made it: mailers touch the
  // flags of their live sessions, binkd's kill-old-bsy uses 12 hours.
  std::chrono::seconds staleAge{std::chrono::hours(12)};
};

// The node's busy flag held while this lives: made with an exclusive
// create, holding this process's id (as mailers write it), removed at the
// end in every case. A flag holding the id of a process that no longer
// runs on this machine, or older than BusyRules::staleAge, is taken away.
class BusyFlag {
 public:
  // Nullopt when another holds the flag past `rules.wait` (try later).
  // Throws BsoError when the flag cannot be made for any other reason.
  static std::optional<BusyFlag> Take(const std::string& path, const BusyRules& rules = {},
                                      data::FileSystem& fs = data::SystemFileSystem());
  BusyFlag(BusyFlag&& other) noexcept;
  BusyFlag& operator=(BusyFlag&&) = delete;
  BusyFlag(const BusyFlag&) = delete;
  ~BusyFlag();

 private:
  BusyFlag(std::string path, data::FileSystem& fs) : path_(std::move(path)), fs_(&fs) {}
  std::string path_;
  data::FileSystem* fs_;
};

// Names `paths` (absolute) in the node's flow file for the mailer to send
// and then delete, each unless the flow file asks to send it already;
// under the node's busy flag. Appends whole lines in one write, after a
// line end of its own when the file's last line has none, then syncs.
// Returns the paths named now; nullopt when the node stayed busy (nothing
// changed: try later). Throws BsoError.
std::optional<std::vector<std::string>> QueueForNode(const std::string& outbound,
                                                     int default_zone, const FtnNode& node,
                                                     const std::vector<std::string>& paths,
                                                     const BusyRules& rules = {},
                                                     data::FileSystem& fs = data::SystemFileSystem());

// Marks each line of the node's flow file that still asks to send one of
// `paths` as sent ("~" over its first character, as a mailer marks what it
// sent), so that the mailer sends those files no more; under the node's
// busy flag, then syncs. Returns the paths whose lines were marked (none
// without a flow file); nullopt when the node stayed busy (nothing
// changed: try later). Throws BsoError.
std::optional<std::vector<std::string>> WithdrawFromNode(const std::string& outbound,
                                                         int default_zone, const FtnNode& node,
                                                         const std::vector<std::string>& paths,
                                                         const BusyRules& rules = {},
                                                         data::FileSystem& fs = data::SystemFileSystem());

// The paths the node's flow file still asks to send (under no flag: a
// reading for the sysop). Empty when there is no flow file.
std::vector<std::string> PendingForNode(const std::string& outbound, int default_zone,
                                        const FtnNode& node,
                                        data::FileSystem& fs = data::SystemFileSystem());

}  // namespace league
