/* Linked into every Windows program (cmake/windows.cmake): every file the
   program opens is in binary mode, as on Linux, so no CR is ever added
   before a LF or taken from one. Windows' C library takes this variable
   from the program at start; mingw-w64's own binmode.o no longer sets it. */
#include <fcntl.h>

int _fmode = _O_BINARY;
