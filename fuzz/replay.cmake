# The normal suite replays every fuzz target's seeds and regression inputs with any compiler,
# each within its time limit (test_timeout, from the tests' list file).
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
foreach(target ${KNAPSACK_FUZZ_TARGETS})
  add_executable(replay_${target} ${CMAKE_CURRENT_LIST_DIR}/${target}_fuzz.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/replayInputs.cpp)
  target_link_libraries(replay_${target} PRIVATE knapsack_app)
  add_test(NAME fuzz_replay.${target}
           COMMAND replay_${target} ${CMAKE_CURRENT_LIST_DIR}/corpus/${target}
                   ${CMAKE_CURRENT_LIST_DIR}/regressions/${target})
  test_timeout(timeout 60)
  set_tests_properties(fuzz_replay.${target} PROPERTIES TIMEOUT ${timeout})
endforeach()
