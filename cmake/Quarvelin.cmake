# Project-wide options and the helpers every folder uses.

option(QUARVELIN_BUILD_TESTS "Build the GoogleTest suites" ON)
# The warning set is known to be clean with g++ and clang++ only; elsewhere
# warnings stay warnings unless asked.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  set(QUARVELIN_GNU_LIKE_COMPILER ON)
else()
  set(QUARVELIN_GNU_LIKE_COMPILER OFF)
endif()
option(QUARVELIN_WERROR "Treat compiler warnings in our own code as errors" ${QUARVELIN_GNU_LIKE_COMPILER})
set(QUARVELIN_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(QUARVELIN_VECTOR_PATHS "Compile the SSE2 paths of the hot loops where the target has SSE2" ON)

set(QUARVELIN_MODULE_KEY "QVHWCHG4126LOG01" CACHE STRING
    "The 16-character module key the host asks for (deployment constant)")
if(NOT QUARVELIN_MODULE_KEY MATCHES "^[ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~]$")
  message(FATAL_ERROR "QUARVELIN_MODULE_KEY must be exactly 16 printable ASCII characters, got '${QUARVELIN_MODULE_KEY}'")
endif()
# The key, escaped for a C string literal.
string(REPLACE "\\" "\\\\" QUARVELIN_MODULE_KEY_ESCAPED "${QUARVELIN_MODULE_KEY}")
string(REPLACE "\"" "\\\"" QUARVELIN_MODULE_KEY_ESCAPED "${QUARVELIN_MODULE_KEY_ESCAPED}")

# For the whole tree: the vector paths sit in inline functions of headers too,
# and every target that compiles one must make the same choice.
if(NOT QUARVELIN_VECTOR_PATHS)
  add_compile_definitions(QUARVELIN_NO_VECTOR_PATHS)
endif()

# Sanitizer flags apply to the whole build tree, third-party code included, so that
# instrumented and uninstrumented frames never mix inside one process.
if(NOT QUARVELIN_SANITIZE STREQUAL "" AND NOT QUARVELIN_GNU_LIKE_COMPILER)
  message(FATAL_ERROR "QUARVELIN_SANITIZE needs g++ or clang++, not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(QUARVELIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUARVELIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUARVELIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUARVELIN_SANITIZE must be empty, address or thread")
endif()

# The Linux binaries are hardened as Debian builds its packages: the C
# library's checked forms of the string and memory functions where a size is
# known at compile time (they need optimisation), and every symbol bound at load
# with the relocations made read-only afterwards. The sanitizer builds go
# without: their own interceptors stand in for the checked functions.
if(QUARVELIN_GNU_LIKE_COMPILER AND NOT WIN32 AND QUARVELIN_SANITIZE STREQUAL "")
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# Warnings for a target of our own, in the compiler's own spelling: g++ and
# clang++ share one set; MSVC gets its nearest level (untested here); another
# compiler gets its defaults.
function(quarvelin_warnings target)
  if(QUARVELIN_GNU_LIKE_COMPILER)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
    if(QUARVELIN_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(QUARVELIN_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
  if(NOT QUARVELIN_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The sanitizers' instrumentation makes g++ 12 report uninitialised reads in
    # the standard library (std::function inside std::regex) that are not there.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# quarvelin_add_gtest(<name> SOURCES ... [LIBRARIES ...] [LABELS ...] [PROPERTIES ...])
# One test executable; every test case becomes a CTest test carrying the labels.
function(quarvelin_add_gtest name)
  if(NOT QUARVELIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quarvelin_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()
