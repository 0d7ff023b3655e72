// The row writer: one hardware-change log becomes one row of SecLog011103.
#pragma once

#include <cstdint>

class SAConnection;

// Makes sure the connection is open (connecting with the module's settings
// when it is not), derives IntIP, ModProject and ModType, executes one INSERT
// of twelve bound values and commits it. Database trouble is written to the
// debugger output: a failed connect as its failure text; a failed insert as
// the failure text and the statement's rendering, twice; a success as the
// rendering. After either failure a further text gives the reason
// (FailureReason.h); without a connection object there is none.
// Returns 1 when the row was stored and committed, else 0.
// Every text is NUL-terminated.
int32_t InsertLog(const char16_t* szAddTime, const char16_t* szMachineID, SAConnection* pConnection,
                  const char16_t* szId, int32_t LogGrade, const char16_t* szMachineGroupID,
                  const char16_t* szMachineIP, const char16_t* szUserId, const char16_t* szUserGroupId,
                  const char16_t* szModDetails);
