// While it lives, a hang-up (SIGHUP, what a log rotation sends after moving
// the files) opens the run's alerts file and trace log again by their names,
// and the console says so. Alerts written to standard output stay there.
#pragma once

class CAlertWriter;
class CConsole;
class CStopSignals;
class CTraceLog;

class CReopenOnHangUp {
public:
  // `pTraceLog` may be null. The writer, the log and the console must outlive
  // this object; the destructor waits for a reopening that has begun.
  CReopenOnHangUp(CStopSignals& signals, CAlertWriter& alerts, CTraceLog* pTraceLog, CConsole& console);
  ~CReopenOnHangUp();
  CReopenOnHangUp(const CReopenOnHangUp&) = delete;
  CReopenOnHangUp& operator=(const CReopenOnHangUp&) = delete;

private:
  CStopSignals& m_signals;
};
