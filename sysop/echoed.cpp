// The tool's echoes, by the cleaning every screen and log line uses.
#include "sysop/echoed.h"

#include "base/text.h"
#include "base/visible_text.h"

namespace sysop {

std::string Echoed(std::string_view text) { return base::VisibleText(text); }

std::string EchoedCp437(std::string_view cp437) {
  return base::Cp437ToUtf8(base::VisibleText(cp437));
}

std::string Counted(std::int64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace sysop
