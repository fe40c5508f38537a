# Where `cmake --install` puts the game, and the Debian package made from
# the same build by `cpack -G DEB` (scripts/package.sh makes it).
#
# Two layouts:
#   default            PREFIX/bin, PREFIX/lib/tradewyn (the door links),
#                      PREFIX/share/tradewyn; the programs find their door
#                      link relative to themselves, so the tree may move.
#   TRADEWYN_DEBIAN_LAYOUT=ON
#                      Debian's places for a game: /usr/games,
#                      /usr/lib/games/tradewyn, /usr/share/games/tradewyn,
#                      the logrotate file in /etc/logrotate.d.
# The door links stay out of the system's library path in both: no other
# program links them.

set(TRADEWYN_PACKAGE_MAINTAINER "Tradewyn developers <tradewyn@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

if(TRADEWYN_DEBIAN_LAYOUT)
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
  endif()
  set(TRADEWYN_BINDIR games)
  set(TRADEWYN_LIBDIR lib/games/tradewyn)
  set(TRADEWYN_DATADIR share/games/tradewyn)
  # A fixed path: the programs find their door link even when a sysop
  # copies one into a door folder.
  set(TRADEWYN_RUNPATH "${CMAKE_INSTALL_PREFIX}/${TRADEWYN_LIBDIR}")
else()
  set(TRADEWYN_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TRADEWYN_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tradewyn)
  set(TRADEWYN_DATADIR ${CMAKE_INSTALL_DATADIR}/tradewyn)
  file(RELATIVE_PATH bin_to_lib "/${TRADEWYN_BINDIR}" "/${TRADEWYN_LIBDIR}")
  set(TRADEWYN_RUNPATH "$ORIGIN/${bin_to_lib}")
endif()
set(TRADEWYN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tradewyn)
set(TRADEWYN_MAN6DIR ${CMAKE_INSTALL_MANDIR}/man6)

# Full paths, for the man pages.
set(TRADEWYN_PROGRAM_PATH "${CMAKE_INSTALL_PREFIX}/${TRADEWYN_BINDIR}")
set(TRADEWYN_DATA_PATH "${CMAKE_INSTALL_PREFIX}/${TRADEWYN_DATADIR}")
set(TRADEWYN_EXAMPLES_PATH "${CMAKE_INSTALL_PREFIX}/${TRADEWYN_DOCDIR}/examples")
set(TRADEWYN_GUIDE_PATH "${CMAKE_INSTALL_PREFIX}/${TRADEWYN_DOCDIR}/guide")
if(TRADEWYN_DEBIAN_LAYOUT)
  set(TRADEWYN_LOGROTATE_PATH /etc/logrotate.d/tradewyn)
else()
  set(TRADEWYN_LOGROTATE_PATH "${TRADEWYN_DATA_PATH}/logrotate")
endif()

# One RUNPATH entry, in the build tree as installed: the loader looks for
# every library the program needs in each entry (and in glibc's subfolders
# of it) before its cache. The build tree's entry, the door link beside the
# program, is padded with slashes (the loader drops them) to the length of
# TRADEWYN_RUNPATH, which install writes in its place.
string(LENGTH "${TRADEWYN_RUNPATH}" runpath_length)
foreach(rev 5 6)
  set(entry "$ORIGIN/doorlink${rev}")
  string(LENGTH "${entry}" entry_length)
  while(entry_length LESS runpath_length)
    string(APPEND entry "/")
    math(EXPR entry_length "${entry_length} + 1")
  endwhile()
  set(TRADEWYN_BUILD_RUNPATH${rev} "${entry}")
  set_target_properties(tradewyn${rev} PROPERTIES INSTALL_RPATH "${entry}")
endforeach()

install(TARGETS tradewyn5 tradewyn6 RUNTIME DESTINATION ${TRADEWYN_BINDIR})
install(CODE "set(tradewyn_bindir \"${TRADEWYN_BINDIR}\")
              set(tradewyn_runpath \"${TRADEWYN_RUNPATH}\")
              set(tradewyn_build_runpath5 \"${TRADEWYN_BUILD_RUNPATH5}\")
              set(tradewyn_build_runpath6 \"${TRADEWYN_BUILD_RUNPATH6}\")")
install(CODE [[
  foreach(rev 5 6)
    set(program "${tradewyn_bindir}/tradewyn${rev}")
    if(NOT IS_ABSOLUTE "${program}")
      set(program "${CMAKE_INSTALL_PREFIX}/${program}")
    endif()
    file(RPATH_CHANGE FILE "$ENV{DESTDIR}${program}"
         OLD_RPATH "${tradewyn_build_runpath${rev}}"
         NEW_RPATH "${tradewyn_runpath}")
  endforeach()
]])
install(TARGETS doorlink5 doorlink6 LIBRARY DESTINATION ${TRADEWYN_LIBDIR} NAMELINK_SKIP
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY world/ DESTINATION ${TRADEWYN_DATADIR}/world)
set(pkg ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${pkg}/twy.ini.sample DESTINATION ${TRADEWYN_DATADIR})
install(FILES ${pkg}/copyright DESTINATION ${TRADEWYN_DOCDIR})
# The sysop's guide, with the one picture it shows (its links are relative).
file(GLOB guide_pages ${CMAKE_SOURCE_DIR}/docs/guide/*.md)
install(FILES ${guide_pages} DESTINATION ${TRADEWYN_DOCDIR}/guide)
install(FILES ${CMAKE_SOURCE_DIR}/docs/screens/web-market.png DESTINATION ${TRADEWYN_DOCDIR}/screens)

# Man pages name the installed paths; they are installed compressed, as is
# the changelog.
set(doc_out ${CMAKE_BINARY_DIR}/packaging)
set(man_pages tradewyn6.6 tradewyn-sysop.6)
# `new` finds the default world beside the program, else where installed.
file(RELATIVE_PATH bin_to_world "/${TRADEWYN_BINDIR}" "/${TRADEWYN_DATADIR}/world")
target_compile_definitions(tradewyn-sysop PRIVATE
  TRADEWYN_WORLD_FROM_PROGRAM="${bin_to_world}"
  TRADEWYN_WORLD_DIR="${TRADEWYN_DATA_PATH}/world")
install(TARGETS tradewyn-sysop RUNTIME DESTINATION ${TRADEWYN_BINDIR})

# Examples of the nightly market day, and of a league's nightly jobs: a
# crontab and systemd timers.
foreach(example tradewyn.cron tradewyn-market-day.service tradewyn-league.cron
                tradewyn-league-host.service tradewyn-league-member.service)
  configure_file(${pkg}/examples/${example}.in ${doc_out}/examples/${example} @ONLY)
  install(FILES ${doc_out}/examples/${example} DESTINATION ${TRADEWYN_DOCDIR}/examples)
endforeach()
install(FILES ${pkg}/examples/tradewyn-market-day.timer ${pkg}/examples/tradewyn-league-host.timer
              ${pkg}/examples/tradewyn-league-member.timer
        DESTINATION ${TRADEWYN_DOCDIR}/examples)
set(doc_gz "")
foreach(page IN LISTS man_pages)
  configure_file(${pkg}/man/${page}.in ${doc_out}/${page} @ONLY)
  list(APPEND doc_gz ${doc_out}/${page}.gz)
endforeach()
if(TRADEWYN_DEBIAN_LAYOUT)
  configure_file(${pkg}/changelog ${doc_out}/changelog.Debian COPYONLY)
  list(APPEND doc_gz ${doc_out}/changelog.Debian.gz)
endif()
foreach(gz IN LISTS doc_gz)
  string(REGEX REPLACE "\\.gz$" "" plain ${gz})
  add_custom_command(OUTPUT ${gz} COMMAND gzip -9nkf ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(tradewyn_docs ALL DEPENDS ${doc_gz})
file(CREATE_LINK tradewyn6.6.gz ${doc_out}/tradewyn5.6.gz SYMBOLIC)
list(TRANSFORM man_pages APPEND .gz)
list(TRANSFORM man_pages PREPEND ${doc_out}/)
install(FILES ${man_pages} ${doc_out}/tradewyn5.6.gz DESTINATION ${TRADEWYN_MAN6DIR})

if(TRADEWYN_DEBIAN_LAYOUT)
  install(FILES ${doc_out}/changelog.Debian.gz DESTINATION ${TRADEWYN_DOCDIR})
  install(FILES ${pkg}/logrotate/tradewyn DESTINATION /etc/logrotate.d)
  install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME tradewyn)
else()
  install(FILES ${pkg}/logrotate/tradewyn DESTINATION ${TRADEWYN_DATADIR} RENAME logrotate)
endif()

# The Debian package, made only in Debian's layout.
if(NOT TRADEWYN_DEBIAN_LAYOUT)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tradewyn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "${TRADEWYN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-player stock-market door game for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION
  "Tradewyn is a stock-market game that a bulletin-board system runs as a door.
Up to a hundred players share one market of fifteen stocks that moves once a
day; they trade, buy tips, collect dividends and compete on net worth.
.
tradewyn6 serves callers on standard input and output, an inherited telnet
socket or a loopback port, with DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or
CHAIN.TXT drop files; tradewyn5 serves standard input and output with the
last three.")
# The logrotate file and the crontab examples are for these; neither is
# needed to play.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "logrotate, cron")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/doorlink5 ${CMAKE_BINARY_DIR}/doorlink6)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
include(CPack)
