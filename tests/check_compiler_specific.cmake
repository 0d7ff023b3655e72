# Fails when a source of the module's own libraries spells something
# compiler-specific that belongs in platform/Compiler.h: a builtin, a GNU
# attribute in either syntax, a Windows declaration specifier, or a test of
# __SSE2__ (which MSVC never defines).
#   cmake -DSOURCE_DIR=<repository> -P check_compiler_specific.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(folders xml platform module db saclient)
set(pattern "__builtin_|__attribute__|\\[\\[gnu::|__declspec|__SSE2__")
# The one header that may.
set(allowed platform/Compiler.h)

set(globs)
foreach(folder IN LISTS folders)
  list(APPEND globs ${folder}/*.h ${folder}/*.cpp ${folder}/*.in)
endforeach()
list(TRANSFORM globs PREPEND "${SOURCE_DIR}/")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" ${globs})
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

set(offenders)
foreach(source IN LISTS sources)
  if(source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${pattern}")
  # A line holding ';' comes back as several list items: only those that match count.
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${pattern}")
      continue()
    endif()
    string(STRIP "${line}" line)
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " report)
  message(FATAL_ERROR "compiler-specific code outside platform/Compiler.h:\n  ${report}")
endif()
message(STATUS "${count} sources checked")
