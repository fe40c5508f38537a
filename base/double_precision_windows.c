/* Linked into every Windows program (cmake/windows.cmake): on 32-bit
   Windows the x87 unit rounds to a double's 53 bits, as Windows itself
   starts every thread but the one mingw-w64's start-up resets. The game's
   own arithmetic is SSE2 there; the prebuilt C++ runtime's is x87, and at
   its 64 bits std::from_chars rounds some 16-digit numbers twice and reads
   them one unit in the last place off the double Linux reads. */
#include <float.h>

#if defined(__i386__)
__attribute__((constructor)) static void RoundToDoubles(void) { _control87(_PC_53, _MCW_PC); }
#endif
