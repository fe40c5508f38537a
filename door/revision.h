// What this build of the door link knows, decided once from DOOR_REVISION.
//
// Revision 5 serves a caller on standard input and output only and reads
// DOOR.SYS, DORINFOn.DEF and CHAIN.TXT. Revision 6 adds DOOR32.SYS, the
// board's telnet socket (inherited or reached on a loopback port) and UTF-8.
#pragma once

#ifndef DOOR_REVISION
#error "DOOR_REVISION must be 5 or 6"
#endif

namespace door {

inline constexpr int kRevision = DOOR_REVISION;
// Sockets (and with them telnet) are revision 6's; the command line and
// the drop-file reader refuse the rest by the revision number.
inline constexpr bool kHasSockets = kRevision >= 6;

}  // namespace door
