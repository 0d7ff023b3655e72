// Watches the module's debugger output channel while it exists: counts the
// database failures the module reports there and what its spool did, shows
// a settings file it could not read and the first few failures on the console (with the statement rendering that
// follows each failed insert and the reason that follows each failure), and
// copies every text to the trace log when there is one.
//
// Without a trace log a text costs two comparisons and no lock, so a run of
// stored rows, each reporting its statement, stays cheap.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

class CConsole;
class CTraceLog;

class CDebugMonitor {
public:
  // Installs itself as the channel's sink; one monitor at a time.
  CDebugMonitor(CConsole& console, CTraceLog* pTraceLog);
  // Restores the channel's standard error output.
  ~CDebugMonitor();
  CDebugMonitor(const CDebugMonitor&) = delete;
  CDebugMonitor& operator=(const CDebugMonitor&) = delete;

  uint64_t ConnectFailures() const { return m_nConnectFailures.load(std::memory_order_relaxed); }
  uint64_t InsertFailures() const { return m_nInsertFailures.load(std::memory_order_relaxed); }
  // Rows written to the spool after a failure, dropped by it (full or not
  // writable), inserted from it, found already stored when replayed (their
  // commit's answer was lost), and refused by the database when replayed.
  uint64_t Spooled() const { return m_nSpooled.load(std::memory_order_relaxed); }
  uint64_t SpoolDropped() const { return m_nSpoolDropped.load(std::memory_order_relaxed); }
  uint64_t Replayed() const { return m_nReplayed.load(std::memory_order_relaxed); }
  uint64_t ReplayHeld() const { return m_nReplayHeld.load(std::memory_order_relaxed); }
  uint64_t ReplayRefused() const { return m_nReplayRefused.load(std::memory_order_relaxed); }
  // Rows spooled after a failure whose reason was a setting error
  // (IsSettingErrorNumber): they wait until the setting is mended.
  uint64_t SpooledBehindSettingError() const { return m_nSpooledBehindSettingError.load(std::memory_order_relaxed); }

  // The reasons of the failures so far: how many times each error number was
  // given (NO_ERROR_NUMBER for a reason without one).
  std::map<int32_t, uint64_t> FailureReasons() const;
  static constexpr int32_t NO_ERROR_NUMBER = INT32_MIN;
  // Spooled entries lost to damage in the journal, and torn ends skipped
  // (entries whose writing was cut off by a stop: never reported as kept).
  uint64_t Damaged() const { return m_nDamaged.load(std::memory_order_relaxed); }
  uint64_t TornEnds() const { return m_nTornEnds.load(std::memory_order_relaxed); }
  // The module said at load that it cannot use its spool folder.
  bool SpoolUnusable() const { return m_bSpoolUnusable.load(std::memory_order_relaxed); }

  static constexpr uint64_t FAILURES_SHOWN = 5;

private:
  static void Receive(std::u16string_view text, void* context);
  void CountSpool(std::u16string_view text);
  void CountReason(std::u16string_view reason); // the text after REASON_TEXT_PREFIX
  void Show(std::u16string_view text, uint64_t failureNumber);

  CConsole& m_console;
  CTraceLog* m_pTraceLog;
  std::atomic<uint64_t> m_nConnectFailures{0};
  std::atomic<uint64_t> m_nInsertFailures{0};
  std::atomic<uint64_t> m_nFailuresSeen{0};
  std::atomic<uint64_t> m_nSpooled{0};
  std::atomic<uint64_t> m_nSpoolDropped{0};
  std::atomic<uint64_t> m_nReplayed{0};
  std::atomic<uint64_t> m_nReplayHeld{0};
  std::atomic<uint64_t> m_nReplayRefused{0};
  mutable std::mutex m_reasonsMutex; // taken once per failure, never for a stored row
  std::map<int32_t, uint64_t> m_reasons;
  std::atomic<uint64_t> m_nSpooledBehindSettingError{0};
  std::atomic<uint64_t> m_nDamaged{0};
  std::atomic<uint64_t> m_nTornEnds{0};
  std::atomic<bool> m_bSpoolUnusable{false};
};
