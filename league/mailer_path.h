// A file's path as the mailer reads it in a flow file: the system's own
// form, so that binkd and the boards' mailers for Windows, which open
// what a line names as it is, find it ("C:\BBS\league\spool\m0300001.twy"
// there, "/var/spool/..." here).
#pragma once

#include <string>

namespace league {

std::string MailerPath(const std::string& path);

}  // namespace league
