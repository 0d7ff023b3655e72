/*
 * Registers an action that opens the alerts file and then the trace log again, and clears it on
 * destruction.
 */
#include "tools/host/ReopenOnHangUp.h"

#include <string>

#include "tools/host/AlertWriter.h"
#include "tools/host/Console.h"
#include "tools/host/StopSignals.h"
#include "tools/host/TraceLog.h"

CReopenOnHangUp::CReopenOnHangUp(CStopSignals& signals, CAlertWriter& alerts, CTraceLog* pTraceLog,
                                 CConsole& console)
    : m_signals(signals) {
  m_signals.SetHangUpAction([&alerts, pTraceLog, &console] {
    std::string error;
    const bool bAlerts = alerts.Reopen(error);
    if (!bAlerts) console.Line("quarvelin-host: " + error);
    // This runs even if the alerts failed, so one bad file does not keep the other from being
    // opened again. A missing log counts as success.
    const bool bTraceLog = !pTraceLog || pTraceLog->Reopen(error);
    if (!bTraceLog) console.Line("quarvelin-host: " + error);
    if (!alerts.OwnsFile() && !pTraceLog) {
      console.Line("quarvelin-host: hang-up: no output file to open again; the run goes on");
    } else if (bAlerts && bTraceLog) {
      console.Line("quarvelin-host: hang-up: output files opened again");
    }
  });
}

CReopenOnHangUp::~CReopenOnHangUp() { m_signals.SetHangUpAction(nullptr); }
