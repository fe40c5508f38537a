# The unit tests of the game, for Linux and for Windows alike: *_test.cpp
# beside the code and under tests/, into `out`.
function(tradewyn_game_tests out)
  set(tests "")
  foreach(dir data game market trading reports league flow)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND tests ${found})
  endforeach()
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(APPEND tests ${found})
  set(${out} ${tests} PARENT_SCOPE)
endfunction()
