# Cross compilation for 32-bit Windows with MinGW-w64 (the POSIX-threads
# variant, for std::thread and std::mutex); programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUARVELIN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARVELIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARVELIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARVELIN_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QUARVELIN_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUARVELIN_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# SSE2, as a 32-bit Windows compiler assumes today, so that the engine's
# vector searches are the ones built and tested here.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")

set(CMAKE_FIND_ROOT_PATH /usr/${QUARVELIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine; the project narrows this to its own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
