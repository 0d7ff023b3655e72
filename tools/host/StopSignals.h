// SIGINT and SIGTERM as a request to stop: while an object of this class
// lives, the two signals are taken by a thread of its own instead of ending
// the process, and the run asks Stopped() where it can stop cleanly.
//
// SIGHUP (a log rotation's request to open the output files again, or a
// terminal that hung up) runs the hang-up action on that thread and never
// ends the process. SIGPIPE is ignored: a write to a closed pipe fails and is
// reported as a failed write, instead of ending the run in the middle.
//
// Make it before any other thread, so that every thread started afterwards
// (the module's included) inherits the blocked signals. On Windows the
// console's Ctrl+C, Ctrl+Break and close events take the signals' place, and
// there is no hang-up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CStopSignals {
public:
  CStopSignals();
  ~CStopSignals(); // the signals' earlier handling comes back
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  bool Stopped() const { return m_bStopped.load(std::memory_order_acquire); }
  // What a signal does; ignored once the object is ending.
  void RequestStop();

  // Waits until `done` holds or a stop is asked for, checking `done` after
  // every Wake; false when the timeout passed first.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void Wake();

  // What a hang-up does from now on; an empty action does nothing. Returns
  // once no earlier action is running, so what that action used may go.
  void SetHangUpAction(std::function<void()> action);
  // Runs the hang-up action (what SIGHUP does).
  void HangUp();

private:
  void Listen(); // POSIX: takes the signals with sigwait

  std::atomic<bool> m_bStopped{false};
  bool m_bEnding = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::mutex m_hangUpMutex; // held while the action runs
  std::function<void()> m_hangUpAction;
  std::thread m_thread;
};
