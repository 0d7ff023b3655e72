// A wait that doubles: after a failure nothing is tried for the current span,
// each further failure doubles the span up to the longest one, and a success
// starts over from the first. Internal to the client layer; the connection's
// pacing and the servers' pass-over are each one of these.
#pragma once

#include <algorithm>
#include <chrono>

class CBackOff {
public:
  using Clock = std::chrono::steady_clock;

  CBackOff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
      : m_first(first), m_longest(longest), m_span(first) {}

  // Whether `now` is still inside the wait that the last failure began.
  bool IsWaiting(Clock::time_point now) const { return now < m_until; }

  void Failed(Clock::time_point now) {
    m_until = now + m_span;
    m_span = std::min(m_span * 2, m_longest);
  }

  void Succeeded() {
    m_until = Clock::time_point();
    m_span = m_first;
  }

private:
  std::chrono::milliseconds m_first;
  std::chrono::milliseconds m_longest;
  Clock::time_point m_until{};
  std::chrono::milliseconds m_span;
};
