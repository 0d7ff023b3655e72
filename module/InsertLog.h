// The row writer: one hardware-change log becomes one row of SecLog011103.
#pragma once

#include <cstdint>
#include <string_view>

class SAConnection;

// Makes sure the connection is open (connecting with the module's settings
// when it is not), derives IntIP, ModProject and ModType, executes one INSERT
// of twelve bound values and commits it. Database trouble is written to the
// debugger output: a failed connect as its failure text; a failed insert as
// the failure text and the statement's rendering, twice; a success as the
// rendering. After either failure a further text gives the reason
// (FailureReason.h); without a connection object there is none.
// With the spool on (Spool.h), a row that could not be stored because the
// server could not be reached (a failed connect, or a session lost under the
// insert) goes to the spool after those texts, and the spool writes what
// became of it; a row the server refused is not spooled.
// With group commit on (GroupCommit.h), the row may be stored in one
// transaction with the rows of concurrent calls; its texts and its result are
// the same, and it returns only after its own row's commit.
// Returns 1 when the row was stored and committed or spooled, else 0.
// Every text is NUL-terminated.
int32_t InsertLog(const char16_t* szAddTime, const char16_t* szMachineID, SAConnection* pConnection,
                  const char16_t* szId, int32_t LogGrade, const char16_t* szMachineGroupID,
                  const char16_t* szMachineIP, const char16_t* szUserId, const char16_t* szUserGroupId,
                  const char16_t* szModDetails);

// The texts of one log, measured by the caller: DoMessage takes them from the
// record's slots, which it measures once. The details are NUL-terminated.
struct LogTexts {
  std::u16string_view AddTime;
  std::u16string_view MachineID;
  std::u16string_view Id;
  std::u16string_view MachineGroupID;
  std::u16string_view MachineIP;
  std::u16string_view UserId;
  std::u16string_view UserGroupId;
  const char16_t* ModDetails;
};

// InsertLog for texts already measured; the same steps and results.
int32_t InsertLogTexts(const LogTexts& texts, int32_t LogGrade, SAConnection* pConnection);
