# Cross build for 32-bit Windows (Debian's mingw-w64 with POSIX threads,
# g++-mingw-w64-i686-posix), with libsodium built for Windows into
# TRADEWYN_WINDOWS_DEPS (scripts/windows.sh does both). Test programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(TRADEWYN_WINDOWS_DEPS "" CACHE PATH "Where the Windows builds of the libraries are installed")
# Only the target's own tree and the libraries built for it are searched;
# the host's programs are run from the host.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${TRADEWYN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TRADEWYN_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRADEWYN_WINE})
