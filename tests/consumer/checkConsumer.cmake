# Builds and runs the outside project in tests/consumer, in MODE "installed" (against a copy of
# BUILD_DIR installed into a fresh prefix under WORK_DIR) or "source" (add_subdirectory of
# SOURCE_DIR). FLAGS carries the compile and link flags that the library was built with.
# GoogleTest and Google Benchmark are hidden from the consumer: it must need neither.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(consumer_options -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
                     "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
                     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                     -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli)

if(MODE STREQUAL "installed")
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
  foreach(file IN LISTS installed)
    if(file MATCHES "(^|/)app/|_test|gtest|benchmark")
      message(FATAL_ERROR "installed although not part of the package: ${file}")
    endif()
  endforeach()
  file(GLOB_RECURSE package_files ${prefix}/lib*/cmake/*)
  foreach(file IN LISTS package_files)
    file(READ ${file} text)
    foreach(tree IN ITEMS ${BUILD_DIR} ${SOURCE_DIR})
      string(FIND "${text}" "${tree}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} names the tree it was built from: ${tree}")
      endif()
    endforeach()
  endforeach()
  list(APPEND consumer_options -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "source")
  list(APPEND consumer_options -DEO_SOURCE_DIR=${SOURCE_DIR})
else()
  message(FATAL_ERROR "MODE is installed or source, not '${MODE}'")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/build ${consumer_options})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 2)
run(${WORK_DIR}/build/consumer)
