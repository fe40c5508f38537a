// A flow file's path on POSIX: as it is (see mailer_path.h).
#include "league/mailer_path.h"

namespace league {

std::string MailerPath(const std::string& path) { return path; }

}  // namespace league
