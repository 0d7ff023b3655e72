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

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

class CServerPassOver {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds FIRST_PASS_OVER{5000};
  static constexpr std::chrono::milliseconds LONGEST_PASS_OVER{30000};

  // Forgets every server's failures; the list now has `servers` servers.
  void Reset(size_t servers) { m_entries.assign(servers, Entry{}); }

  bool IsPassedOver(size_t server, Clock::time_point now) const {
    return server < m_entries.size() && now < m_entries[server].until;
  }

  void Failed(size_t server, Clock::time_point now) {
    if (server >= m_entries.size()) return;
    Entry& entry = m_entries[server];
    entry.until = now + entry.span;
    entry.span = std::min<std::chrono::milliseconds>(entry.span * 2, LONGEST_PASS_OVER);
  }

  void Stored(size_t server) {
    if (server < m_entries.size()) m_entries[server] = Entry{};
  }

private:
  struct Entry {
    Clock::time_point until{};
    std::chrono::milliseconds span = FIRST_PASS_OVER;
  };
  std::vector<Entry> m_entries;
};
