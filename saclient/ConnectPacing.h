// The back-off between the connection attempts of one connection. Internal to
// the client layer.
//
// After a failed attempt the next one waits FIRST_DELAY, each further failure
// doubles the wait up to LONGEST_DELAY, and a success starts over. An attempt
// fails when no server of the list gave a session (every one refused, timed
// out or was passed over); it succeeds only once a statement succeeded in the
// session it made, not at the login. While a
// server is down, a connection makes a handful of attempts a second at first
// and one every LONGEST_DELAY after that, instead of one per statement.
#pragma once

#include <chrono>

#include "saclient/BackOff.h"

class CConnectPacing {
public:
  using Clock = CBackOff::Clock;
  static constexpr std::chrono::milliseconds FIRST_DELAY{100};
  static constexpr std::chrono::milliseconds LONGEST_DELAY{2000};

  bool MayTry(Clock::time_point now) const { return !m_backOff.IsWaiting(now); }
  void Failed(Clock::time_point now) { m_backOff.Failed(now); }
  void Succeeded() { m_backOff.Succeeded(); }

private:
  CBackOff m_backOff{FIRST_DELAY, LONGEST_DELAY};
};
