// Which servers of a connection's list the next walk passes over. Internal to
// the client layer.
//
// A server that answered but could not take rows (not ready for clients,
// read-only) or that let a connect, read or write time out is passed over by
// the walks of FIRST_PASS_OVER after it failed so; each further such failure
// doubles the span up to LONGEST_PASS_OVER, and a row stored on it ends it. A
// server that refuses the connection outright costs a walk nothing and is not
// passed over: the connection's pacing spaces those attempts.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "saclient/BackOff.h"

class CServerPassOver {
public:
  using Clock = CBackOff::Clock;
  static constexpr std::chrono::milliseconds FIRST_PASS_OVER{5000};
  static constexpr std::chrono::milliseconds LONGEST_PASS_OVER{30000};

  // Forgets every server's failures; the list now has `servers` servers.
  void Reset(size_t servers) { m_entries.assign(servers, CBackOff(FIRST_PASS_OVER, LONGEST_PASS_OVER)); }

  bool IsPassedOver(size_t server, Clock::time_point now) const {
    return server < m_entries.size() && m_entries[server].IsWaiting(now);
  }

  void Failed(size_t server, Clock::time_point now) {
    if (server < m_entries.size()) m_entries[server].Failed(now);
  }

  void Stored(size_t server) {
    if (server < m_entries.size()) m_entries[server].Succeeded();
  }

private:
  std::vector<CBackOff> m_entries;
};
