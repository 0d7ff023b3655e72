/*
 * Reports a broken promise on standard error, flushing it before abort ends the process.
 */
#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void FailCheck(const char* file, int line, const char* condition, const char* explanation) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n  %s\n", file, line, explanation, condition);
  std::fflush(stderr);
  std::abort();
}

} // namespace fuzz
