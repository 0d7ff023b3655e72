// One row of SecLog011103 as the row writer binds it, its INSERT statement and
// the statement's diagnostic rendering.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/Database.h"

// The statement names the twelve columns in this order and takes every value
// as a bound parameter; nothing is ever written into its text.
inline constexpr char16_t INSERT_SEC_LOG_STATEMENT[] =
    u"INSERT INTO SecLog011103 (Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, "
    u"ModProject, ModType, ModDetails, LogGrade, AddTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr std::u16string_view INSERT_SEC_LOG_TEXT = INSERT_SEC_LOG_STATEMENT;

// Texts are borrowed from the caller, measured once: the details run to
// kilobytes, and the binding and the rendering both need their length.
struct SecLogRow {
  std::u16string_view Id;
  std::u16string_view MachineID;
  std::u16string_view MachineGroupID;
  std::u16string_view MachineIP;
  uint32_t IntIP;
  std::u16string_view UserId;
  std::u16string_view UserGroupId;
  int32_t ModProject;
  int32_t ModType;
  std::u16string_view ModDetails;
  int32_t LogGrade;
  std::u16string_view AddTime;
};

// The row's values in the order of the statement's placeholders; the texts
// stay borrowed from the row's owner.
std::array<SqlParam, 12> SecLogParams(const SecLogRow& row);

// The most rows one multi-row INSERT takes: the prepared statements of a
// connection are kept up to SAConnection::STATEMENT_CACHE_CAPACITY (32), and
// each row count is a statement of its own.
inline constexpr size_t MAX_BATCH_ROWS = 16;

// The INSERT of INSERT_SEC_LOG_STATEMENT with `rows` groups of twelve
// placeholders (1 to MAX_BATCH_ROWS; 1 is INSERT_SEC_LOG_TEXT itself). Made once
// per process; the view stays valid until the process ends.
std::u16string_view SecLogBatchStatement(size_t rows);

// The rendering is for the debugger output only and is never executed.
inline constexpr size_t RENDERING_CAPACITY = 4096;

// The statement with each value in the place of its parameter: texts between
// single quotes as they are, numbers in decimal, IntIP unsigned; cut to
// RENDERING_CAPACITY - 1 units and NUL-terminated. Held in the object, which
// the row writer keeps on its stack, so that a row costs no allocation.
class CSecLogInsertText {
public:
  explicit CSecLogInsertText(const SecLogRow& row);
  CSecLogInsertText(const CSecLogInsertText&) = delete;
  CSecLogInsertText& operator=(const CSecLogInsertText&) = delete;

  // The text without its NUL, which follows it.
  std::u16string_view View() const { return std::u16string_view(m_szText, m_nLength); }

private:
  char16_t m_szText[RENDERING_CAPACITY];
  size_t m_nLength = 0;
};

// The same text as a string of its own.
std::u16string RenderSecLogInsert(const SecLogRow& row);

// MachineIP as a number with the first octet most significant: converted to
// the ANSI code page, parsed as a dotted IPv4 address, turned into host order.
// A text the parser rejects gives 4294967295.
uint32_t MachineIpToInt(const char16_t* szMachineIP);
// The same for a measured text (a view of a record's slot, say), read no
// further than its end.
uint32_t MachineIpToInt(std::u16string_view machineIP);
