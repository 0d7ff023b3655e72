# The Windows build's dependencies: ACE, Connector/C and GoogleTest as
# cmake/win32/build-deps left them in the cache (scripts/bootstrap win32), in
# place of the system's packages. Every program and DLL of the build lands in
# one folder beside the DLLs it needs, so a program runs under Wine as it would
# on Windows, without a search path.

if(NOT DEFINED QUARVELIN_WIN32_DEPS)
  if(DEFINED ENV{QUARVELIN_WIN32_DEPS})
    set(QUARVELIN_WIN32_DEPS "$ENV{QUARVELIN_WIN32_DEPS}")
  else()
    set(QUARVELIN_WIN32_DEPS "${PROJECT_SOURCE_DIR}/build/win32-deps")
  endif()
endif()
get_filename_component(QUARVELIN_WIN32_DEPS "${QUARVELIN_WIN32_DEPS}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
set(QUARVELIN_WIN32_DEPS "${QUARVELIN_WIN32_DEPS}" CACHE PATH "The cache of cross-built dependencies")
if(NOT EXISTS "${QUARVELIN_WIN32_DEPS}/prefixes.cmake")
  message(FATAL_ERROR "No cross-built dependencies in ${QUARVELIN_WIN32_DEPS}: run scripts/bootstrap win32")
endif()
include("${QUARVELIN_WIN32_DEPS}/prefixes.cmake")

add_library(PkgConfig::ACE SHARED IMPORTED)
set_target_properties(PkgConfig::ACE PROPERTIES
  IMPORTED_LOCATION "${QUARVELIN_WIN32_ACE_PREFIX}/bin/libACE.dll"
  IMPORTED_IMPLIB "${QUARVELIN_WIN32_ACE_PREFIX}/lib/libACE.dll.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QUARVELIN_WIN32_ACE_PREFIX}/include")

add_library(PkgConfig::MARIADB SHARED IMPORTED)
set_target_properties(PkgConfig::MARIADB PROPERTIES
  IMPORTED_LOCATION "${QUARVELIN_WIN32_MARIADB_PREFIX}/bin/libmariadb.dll"
  IMPORTED_IMPLIB "${QUARVELIN_WIN32_MARIADB_PREFIX}/lib/libmariadb.dll.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QUARVELIN_WIN32_MARIADB_PREFIX}/include/mariadb")

set(GTest_DIR "${QUARVELIN_WIN32_GTEST_PREFIX}/lib/cmake/GTest" CACHE PATH "" FORCE)

# The C++ run-time stays in DLLs shared by every module: with a static copy in
# each, an exception thrown in one DLL ends the process in another.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE quarvelin_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_dw2-1.dll
                OUTPUT_VARIABLE quarvelin_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE quarvelin_libwinpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(dll ${quarvelin_libstdcxx} ${quarvelin_libgcc} ${quarvelin_libwinpthread})
  if(NOT IS_ABSOLUTE "${dll}" OR NOT EXISTS "${dll}")
    message(FATAL_ERROR "The MinGW run-time DLL ${dll} is not where the compiler says")
  endif()
endforeach()
file(COPY ${quarvelin_libstdcxx} ${quarvelin_libgcc} ${quarvelin_libwinpthread}
          "${QUARVELIN_WIN32_ACE_PREFIX}/bin/libACE.dll"
          "${QUARVELIN_WIN32_MARIADB_PREFIX}/bin/libmariadb.dll"
     DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

# Wine runs headless in a prefix of the build's own, made here once so that
# the first programs started in parallel do not race to create it.
set(QUARVELIN_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix")
set(QUARVELIN_WINE_RUN "${PROJECT_SOURCE_DIR}/cmake/win32/wine-run")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${QUARVELIN_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${QUARVELIN_WINE_RUN})
if(NOT EXISTS "${QUARVELIN_WINEPREFIX}/system.reg")
  message(STATUS "Creating the Wine prefix ${QUARVELIN_WINEPREFIX}")
  execute_process(COMMAND env WINEPREFIX=${QUARVELIN_WINEPREFIX} WINEDEBUG=-all
                          WINEDLLOVERRIDES=mscoree,mshtml= wineboot --init
                  RESULT_VARIABLE quarvelin_wineboot_result OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND env WINEPREFIX=${QUARVELIN_WINEPREFIX} wineserver --wait)
  if(NOT quarvelin_wineboot_result EQUAL 0)
    message(FATAL_ERROR "wineboot could not create ${QUARVELIN_WINEPREFIX}")
  endif()
endif()
