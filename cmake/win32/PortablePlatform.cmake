# The platform layer as far as the Windows build has it today: the pieces whose
# one source serves every system. The executable path and COM (GUIDs) have
# POSIX forms only, so they and everything that needs them (the client layer,
# the module, its host and their tests) stay out of this build until the
# layer's Win32 forms are there (QUARVELIN_WIN32_PLATFORM).
set(quarvelin_platform_dir ${PROJECT_SOURCE_DIR}/platform)
add_library(quarvelin_platform SHARED
  ${quarvelin_platform_dir}/AnsiConversion.cpp
  ${quarvelin_platform_dir}/DebugOutput.cpp
  ${quarvelin_platform_dir}/ProfileReader.cpp
  ${quarvelin_platform_dir}/Utf.cpp
  ${quarvelin_platform_dir}/WideConvert.cpp)
target_include_directories(quarvelin_platform PUBLIC ${PROJECT_SOURCE_DIR})
quarvelin_warnings(quarvelin_platform)

# The tests of the debugger output and of the profile reader make their
# fixtures with POSIX calls (mmap, mkdtemp): they wait for the Win32 forms too.
quarvelin_add_gtest(platform_portable_test
  SOURCES ${quarvelin_platform_dir}/UtfTest.cpp ${quarvelin_platform_dir}/WideConvertTest.cpp
  LIBRARIES quarvelin_platform)
