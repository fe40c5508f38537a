# The unit tests for Windows, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR)
# by scripts/windows.sh. GoogleTest is built from the sources Debian's
# libgtest-dev ships. The end-to-end tests drive the programs through a
# pseudo-terminal and are not built here.
set(TRADEWYN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TRADEWYN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest is not held to the project's warnings.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)

function(tradewyn_test_headers target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <algorithm> <filesystem> <fstream> <functional> <map> <set> <sstream>
    <string> <vector>)
  target_compile_options(${target} PRIVATE
    -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endfunction()

# The POSIX calls the tests make to set things up (posix_tests_windows.h).
add_library(tradewyn_test_posix STATIC support/posix_tests_windows.cpp)
target_link_libraries(tradewyn_test_posix PUBLIC tradewyn_base)
target_include_directories(tradewyn_test_posix SYSTEM INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/support/windows_include)
target_compile_options(tradewyn_test_posix INTERFACE
  "$<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_CURRENT_SOURCE_DIR}/support/posix_tests_windows.h>")

add_library(tradewyn_test_temp_dir STATIC support/temp_dir.cpp support/copy_permissions_windows.cpp)
target_link_libraries(tradewyn_test_temp_dir PUBLIC tradewyn_test_posix)
target_include_directories(tradewyn_test_temp_dir PUBLIC ${CMAKE_SOURCE_DIR})

add_library(tradewyn_test_support STATIC support/scripted_door.cpp support/test_game.cpp)
target_include_directories(tradewyn_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tradewyn_test_support PUBLIC tradewyn_flow tradewyn_test_temp_dir)

tradewyn_game_tests(GAME_TESTS)
# A file's status never vouches for it on Windows (data/file_stamp_windows.cpp):
# every read reads the file, and there is nothing of that kind to test.
list(REMOVE_ITEM GAME_TESTS ${CMAKE_SOURCE_DIR}/data/seen_file_test.cpp)
add_executable(tradewyn_tests ${GAME_TESTS} support/posix_tests_locks_windows.cpp)
target_link_libraries(tradewyn_tests PRIVATE tradewyn_test_support PkgConfig::SODIUM GTest::gtest_main)
target_compile_definitions(tradewyn_tests PRIVATE TRADEWYN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
tradewyn_test_headers(tradewyn_tests)
# The door link's inner parts, linked with revision 6's objects as on
# Linux; X_test_windows.cpp takes the place of X_test.cpp (a test of a
# floor's POSIX side).
file(GLOB DOOR_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/door/*_test.cpp)
foreach(source IN LISTS DOOR_TESTS)
  string(REGEX REPLACE "_test\\.cpp$" "_test_windows.cpp" twin ${source})
  if(EXISTS ${twin})
    list(REMOVE_ITEM DOOR_TESTS ${source})
    list(APPEND DOOR_TESTS ${twin})
  endif()
endforeach()
# The tests' fcntl (posix_tests_locks_windows.cpp) stands on the data floor.
add_executable(door_tests ${DOOR_TESTS} support/posix_tests_locks_windows.cpp)
target_link_libraries(door_tests PRIVATE doorlink_common doorlink_rev6 tradewyn_test_temp_dir
                      tradewyn_data GTest::gtest_main)
tradewyn_test_headers(door_tests)

# Without the tests tests/windows_left_out.txt names, and why.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(windows_arch win32)
else()
  set(windows_arch win64)
endif()
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/windows_left_out.txt lines REGEX "^[A-Za-z]")
set(left_out "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(win32|win64): *(.*)$")
    if(CMAKE_MATCH_1 STREQUAL windows_arch)
      list(APPEND left_out "${CMAKE_MATCH_2}")
    endif()
  else()
    list(APPEND left_out "${line}")
  endif()
endforeach()
list(JOIN left_out ":" left_out)
add_test(NAME tradewyn_tests COMMAND tradewyn_tests "--gtest_filter=-${left_out}")
add_test(NAME door_tests COMMAND door_tests "--gtest_filter=-${left_out}")

# The Windows board stand-in that the end-to-end tests drive under Wine
# (tests/e2e/windows/, from the Linux build's windows_e2e).
add_executable(windows_board e2e/windows/windows_board.cpp)

# The sysop's tool's tests: every command on Windows, leagues included.
file(GLOB SYSOP_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sysop/*_test.cpp)
# Who may use a folder, as POSIX users, groups and a child run as nobody
# (fork, setuid) decide it: Windows has none of them.
list(REMOVE_ITEM SYSOP_TESTS ${CMAKE_SOURCE_DIR}/sysop/data_access_test.cpp)
# The site in a browser: Linux's headless Chromium, started with posix_spawn.
list(REMOVE_ITEM SYSOP_TESTS ${CMAKE_SOURCE_DIR}/sysop/web_browser_test.cpp)
add_executable(sysop_tests ${SYSOP_TESTS} support/posix_tests_locks_windows.cpp)
target_link_libraries(sysop_tests PRIVATE tradewyn_sysop tradewyn_test_support GTest::gtest_main)
target_compile_definitions(sysop_tests PRIVATE TRADEWYN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
tradewyn_test_headers(sysop_tests)
add_test(NAME sysop_tests COMMAND sysop_tests "--gtest_filter=-${left_out}")
