#include "module/InsertLog.h"

#include <array>

#include "db/Database.h"
#include "db/FailureReason.h"
#include "db/SecLogRow.h"
#include "module/DbSettings.h"
#include "module/GroupCommit.h"
#include "module/ParseXml.h"
#include "module/Spool.h"
#include "module/operator/Operator.h"
#include "platform/DebugOutput.h"

namespace {

// A null text becomes an empty one, since building a view from a null pointer is undefined.
std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// The texts and the result of a row stored with group commit, on the row's
// own thread: the same as for a row stored alone, with the reason the
// leader's connection gave when the row failed.
int32_t ReportGroupedRow(const SecLogRow& row, const GroupedRow& grouped) {
  const CSecLogInsertText rendering(row);
  if (grouped.outcome == RowOutcome::Stored) {
    platform::OutputDebugString(rendering.View());
    return 1;
  }
  platform::OutputDebugString(INSERT_FAILURE_TEXT);
  platform::OutputDebugString(rendering.View());
  platform::OutputDebugString(rendering.View());
  platform::OutputDebugString(grouped.reason.c_str());
  return grouped.outcome == RowOutcome::Lost && SpoolRow(row) ? 1 : 0;
}

} // namespace

int32_t InsertLog(const char16_t* szAddTime, const char16_t* szMachineID, SAConnection* pConnection,
                  const char16_t* szId, int32_t LogGrade, const char16_t* szMachineGroupID,
                  const char16_t* szMachineIP, const char16_t* szUserId, const char16_t* szUserGroupId,
                  const char16_t* szModDetails) {
  // The details stay a plain pointer, as ParseChangeDetails takes them unmeasured.
  const LogTexts texts{View(szAddTime), View(szMachineID), View(szId),     View(szMachineGroupID),
                       View(szMachineIP), View(szUserId),  View(szUserGroupId), szModDetails};
  return InsertLogTexts(texts, LogGrade, pConnection);
}

int32_t InsertLogTexts(const LogTexts& texts, int32_t LogGrade, SAConnection* pConnection) {
  if (!pConnection) {
    platform::OutputDebugString(CONNECT_FAILURE_TEXT);
    return 0;
  }
  const bool connected = pConnection->isConnected() ||
                         ConnectDb(pConnection, g_dbSettings.addr, g_dbSettings.user, g_dbSettings.pass,
                                   g_dbSettings.port, g_dbSettings.tls, g_dbSettings.ca) != 0;
  if (!connected) {
    platform::OutputDebugString(CONNECT_FAILURE_TEXT);
    WriteFailureReason(*pConnection);
    if (!SpoolEnabled()) return 0;
  }

  int32_t ModProject = 0;
  int32_t ModType = 0;
  const std::u16string_view details = CParseXml().ParseChangeInfo(texts.ModDetails, ModType, ModProject);

  const SecLogRow row{texts.Id,     texts.MachineID,   texts.MachineGroupID, texts.MachineIP,
                      MachineIpToInt(texts.MachineIP), texts.UserId, texts.UserGroupId, ModProject,
                      ModType,      details,           LogGrade,             texts.AddTime};

  // A row the server could not be reached for goes to the spool, when it is
  // on, and counts as stored; one it refused does not.
  if (!connected) return SpoolRow(row) ? 1 : 0;

  // A connection whose session is lost leads no batch: its next statement
  // has to make a session first, or is refused while it waits to try, and
  // the rows of other calls must not depend on that.
  if (g_dbSettings.groupCommit && !pConnection->isLost()) {
    const GroupedRow grouped = StoreInGroup(row, *pConnection);
    if (grouped.outcome != RowOutcome::NotTried) return ReportGroupedRow(row, grouped);
  }

  const std::array<SqlParam, 12> params = SecLogParams(row);

  SACommand command(pConnection, SAString(), SA_CmdUnknown);
  const CSecLogInsertText rendering(row);
  if (ExecuteSql(&command, INSERT_SEC_LOG_TEXT, params, pConnection) == 1) {
    platform::OutputDebugString(rendering.View());
    return 1;
  }
  platform::OutputDebugString(INSERT_FAILURE_TEXT);
  platform::OutputDebugString(rendering.View());
  platform::OutputDebugString(rendering.View());
  WriteFailureReason(*pConnection);
  // A lost session took the row with it; a refusal would be refused again.
  return pConnection->isLost() && SpoolRow(row) ? 1 : 0;
}
