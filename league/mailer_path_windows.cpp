// A flow file's path on Windows: every '/' a '\' (see mailer_path.h).
#include <algorithm>

#include "league/mailer_path.h"

namespace league {

std::string MailerPath(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

}  // namespace league
