// What the tool asks of the system it runs on: where the running program
// lies (to find what is installed beside it) and whether it runs as root.
#pragma once

#include <string>

namespace sysop {

// The program's full path with '/' between its folders; empty when the
// system does not say.
std::string ProgramPath();

// Whether files the tool makes belong to root rather than to the user the
// board runs doors as.
bool RunsAsRoot();

}  // namespace sysop
