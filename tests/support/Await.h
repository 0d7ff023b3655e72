// Waiting in tests for a state that another process or thread brings about.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Polls `done` every 20 ms until it holds; false once `timeout` has passed
// without it.
template <typename Done>
bool Await(Done done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace testsupport
