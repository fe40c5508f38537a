# Shared by the Windows toolchain files: Debian's mingw-w64 with POSIX
# threads for TRADEWYN_TRIPLET, with libsodium built for Windows into
# TRADEWYN_WINDOWS_DEPS (scripts/windows.sh does both). Test programs run
# under Wine.
string(REGEX REPLACE "-.*" "" _tradewyn_cpu "${TRADEWYN_TRIPLET}")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${_tradewyn_cpu})
set(CMAKE_C_COMPILER ${TRADEWYN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRADEWYN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TRADEWYN_TRIPLET}-windres)
set(TRADEWYN_WINDOWS_DEPS "" CACHE PATH "Where the Windows builds of the libraries are installed")
# Only the target's own tree and the libraries built for it are searched;
# the host's programs are run from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TRADEWYN_TRIPLET} ${TRADEWYN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TRADEWYN_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRADEWYN_WINE})
