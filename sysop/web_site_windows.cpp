// The site's folder on Windows: not written yet. The POSIX side works on
// the folder through descriptors (openat, a swap by renameat2) so that no
// link is followed; the same guarantees on Windows need handles opened
// without following reparse points, which this side does not have yet, so
// it refuses rather than write a site with fewer guarantees.
#include "sysop/game_folder.h"
#include "sysop/web.h"

namespace sysop {

std::vector<std::string> ReplaceSite(const std::string& folder, const std::vector<SiteFile>&,
                                     SiteSwap) {
  throw ToolError("web cannot write " + folder +
                  " on Windows yet; write the site from a copy of the game folder on Linux");
}

}  // namespace sysop
