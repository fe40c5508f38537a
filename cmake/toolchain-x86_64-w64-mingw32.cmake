# Cross build for 64-bit Windows (g++-mingw-w64-x86-64-posix).
set(TRADEWYN_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
