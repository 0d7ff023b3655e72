// Promise checks inside fuzz targets.
//
// A fuzz target states what the code under test promises and stops the process
// when a promise is broken: the fuzzer then keeps the input as a finding, and
// the replay test fails on it. Sanitizer reports end the process the same way.
#pragma once

namespace fuzz {

// Writes the failed condition, its explanation and the source position to
// standard error, then aborts.
[[noreturn]] void FailCheck(const char* file, int line, const char* condition, const char* explanation);

} // namespace fuzz

// `explanation` is a string literal saying which promise the condition states.
#define FUZZ_CHECK(condition, explanation) \
  ((condition) ? static_cast<void>(0) : ::fuzz::FailCheck(__FILE__, __LINE__, #condition, explanation))

// The same with a detail text (a std::string) computed only on failure, such as
// the description an index check returns.
#define FUZZ_CHECK_EMPTY(problem, explanation)                                             \
  do {                                                                                     \
    const std::string fuzzProblem = (problem);                                             \
    if (!fuzzProblem.empty()) ::fuzz::FailCheck(__FILE__, __LINE__, fuzzProblem.c_str(), explanation); \
  } while (0)
