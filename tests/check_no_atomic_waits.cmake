# Fails when the module, its libraries or the reference host use the C++
# run-time's atomic waits: std::barrier, std::latch, the semaphores or
# atomic<T>::wait. The MinGW-w64 run-time's form of them loses wake-ups under
# Wine (a barrier of 8 threads stops after its first turn), and the same
# source builds the Windows DLL; a mutex and a condition variable do the same
# work there.
#
# Two looks: the sources, for the names (whatever the compiler), and the built
# files' symbol tables, for the run-time's waiting machinery that any of them,
# atomic<T>::wait included, leaves behind.
#   cmake -DSOURCE_DIR=<repository> -DNM=<nm> -DBINARIES=<file;file...> -P check_no_atomic_waits.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(folders xml platform module db saclient tools/host bench/message)
set(source_pattern "std::(barrier|latch|counting_semaphore|binary_semaphore)|#[ \t]*include[ \t]*<(barrier|latch|semaphore)>|atomic_(flag_)?(wait|notify)")
set(symbol_pattern "__waiter_pool|__atomic_wait|__atomic_semaphore|__tree_barrier|__barrier_phase")

set(globs)
foreach(folder IN LISTS folders)
  list(APPEND globs ${folder}/*.h ${folder}/*.cpp)
endforeach()
list(TRANSFORM globs PREPEND "${SOURCE_DIR}/")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" ${globs})
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

set(offenders)
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${source_pattern}")
  foreach(line IN LISTS lines)
    # A comment may name them.
    string(REGEX REPLACE "//.*" "" code "${line}")
    if(code MATCHES "${source_pattern}")
      string(STRIP "${line}" line)
      list(APPEND offenders "${source}: ${line}")
    endif()
  endforeach()
endforeach()

foreach(binary IN LISTS BINARIES)
  if(NOT EXISTS "${binary}")
    message(FATAL_ERROR "no ${binary}")
  endif()
  execute_process(COMMAND "${NM}" "${binary}" RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${binary} failed: ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${symbol_pattern})[^\n]*" found "${symbols}")
  foreach(symbol IN LISTS found)
    string(STRIP "${symbol}" symbol)
    list(APPEND offenders "${binary}: ${symbol}")
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " report)
  message(FATAL_ERROR "the run-time's atomic waits are used:\n  ${report}")
endif()
list(LENGTH BINARIES binary_count)
message(STATUS "${count} sources and ${binary_count} built files checked")
