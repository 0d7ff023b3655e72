// Loaded into a process with LD_PRELOAD: makes fdatasync fail with EIO, as a
// disk that could not write the pages does. QUARVELIN_FAIL_FDATASYNC_AT=N
// fails the Nth call of the process (counted from 1) and
// QUARVELIN_FAIL_FDATASYNC_COUNT (default 1) the calls after it too; every
// other call is the C library's.
#include <dlfcn.h>

#include "platform/Compiler.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

long Setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

std::atomic<long> g_nCalls{0};

} // namespace

extern "C" QV_DLL_EXPORT int fdatasync(int handle) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
  static const long failAt = Setting("QUARVELIN_FAIL_FDATASYNC_AT", 0);
  static const long failCount = Setting("QUARVELIN_FAIL_FDATASYNC_COUNT", 1);
  const long call = ++g_nCalls;
  if (failAt > 0 && call >= failAt && call < failAt + failCount) {
    errno = EIO;
    return -1;
  }
  return real(handle);
}
