# Windows (mingw-w64, cross built with a toolchain file beside this one):
# the same sources over a Windows floor, the libraries built for Windows,
# programs that need no DLL beyond Windows' own. Included by the top
# CMakeLists.txt on Windows only.

# 64-bit file offsets on both (off_t is 32-bit on Windows otherwise), the
# APIs of Windows 7 and later, and windows.h without its min and max macros.
# time_t stays 32-bit on 32-bit Windows: the prebuilt C++ runtime and threads
# library take it so (with a 64-bit one, sleeps and timed waits read their
# times wrongly); the game's clock uses the 64-bit calls itself.
add_compile_definitions(_FILE_OFFSET_BITS=64 _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# 32-bit Windows does its arithmetic in SSE2 as 64-bit machines do: the x87
# unit's wider registers would round some values otherwise, and the files
# would differ from Linux's.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()
# The POSIX names the tree calls directly and Windows' C library lacks,
# given to every source (base/posix_windows.h), and the few system headers
# it lacks altogether.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_SOURCE_DIR}/base/posix_windows.h>")
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/base/windows_include)

# Every program carries its C++ runtime, libgcc and the threads library, so
# it needs only Windows' own DLLs (kernel32, msvcrt, ws2_32, advapi32), and
# opens every file in binary mode (base/binary_mode_windows.c) and, on
# 32-bit Windows, rounds the runtime's x87 arithmetic to doubles
# (base/double_precision_windows.c).
enable_language(C)
add_library(tradewyn_binary_mode OBJECT ${CMAKE_SOURCE_DIR}/base/binary_mode_windows.c
                                        ${CMAKE_SOURCE_DIR}/base/double_precision_windows.c)
set_property(TARGET tradewyn_binary_mode PROPERTY COMPILE_OPTIONS -w)
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:tradewyn_binary_mode>)
function(tradewyn_lean_program target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()
function(tradewyn_lean_library target)
endfunction()
add_compile_options(-ffunction-sections -fdata-sections)
link_libraries(ws2_32 advapi32)

# libsodium and libtelnet, built for Windows from Debian's source packages
# (scripts/windows_lib.sh); pkg-config looks among the Windows builds alone.
set(ENV{PKG_CONFIG_LIBDIR} "${TRADEWYN_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
pkg_check_modules(LIBTELNET REQUIRED IMPORTED_TARGET libtelnet)
