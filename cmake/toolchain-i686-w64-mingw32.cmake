# Cross build for 32-bit Windows (g++-mingw-w64-i686-posix).
set(TRADEWYN_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
