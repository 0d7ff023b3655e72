/*
 * Receives the signals on one dedicated thread with sigwait, so that the actions run as ordinary
 * code and may take locks. The constructor blocks the set before it starts the thread, which
 * inherits the mask that sigwait needs.
 */
#include "tools/host/StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// SIGPIPE's disposition before the object; one object at a time.
struct sigaction g_previousPipeAction;

} // namespace

CStopSignals::CStopSignals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_previousPipeAction);
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread = std::thread([this] { Listen(); });
}

CStopSignals::~CStopSignals() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnding = true;
  }
  // This signal only wakes the thread from sigwait. As m_bEnding is already set, Listen returns
  // without asking for a stop, and the join can finish.
  pthread_kill(m_thread.native_handle(), SIGTERM);
  m_thread.join();
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  sigaction(SIGPIPE, &g_previousPipeAction, nullptr);
}

void CStopSignals::Listen() {
  const sigset_t set = StopSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bEnding) return;
    }
    if (signal == SIGHUP) {
      HangUp();
    } else {
      RequestStop();
    }
  }
}
