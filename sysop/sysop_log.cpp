// One appended line per change the tool makes, by base's log line writer.
#include "sysop/sysop_log.h"

#include <cstring>
#include <ostream>

#include "base/log_file.h"
#include "base/text.h"

namespace sysop {

void LogEvent(const std::string& event, std::ostream& trouble) {
  base::LogFile log("twy.log");
  const int error =
      log.is_open() ? log.Append("0", "sysop " + base::Cp437ToUtf8(event)) : log.open_error();
  if (error)
    trouble << "tradewyn-sysop: twy.log: cannot add the line (" << std::strerror(error)
            << "); the change itself is made\n";
}

}  // namespace sysop
