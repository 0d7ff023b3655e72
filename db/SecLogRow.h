// One row of SecLog011103 as the row writer binds it, its INSERT statement and
// the statement's diagnostic rendering.
#pragma once

#include <cstdint>
#include <string>

// The statement names the twelve columns in this order and takes every value
// as a bound parameter; nothing is ever written into its text.
inline constexpr char16_t kInsertSecLogStatement[] =
    u"INSERT INTO SecLog011103 (Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, "
    u"ModProject, ModType, ModDetails, LogGrade, AddTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Texts are NUL-terminated and borrowed from the caller.
struct SecLogRow {
  const char16_t* szId;
  const char16_t* szMachineID;
  const char16_t* szMachineGroupID;
  const char16_t* szMachineIP;
  uint32_t IntIP;
  const char16_t* szUserId;
  const char16_t* szUserGroupId;
  int32_t ModProject;
  int32_t ModType;
  const char16_t* szModDetails;
  int32_t LogGrade;
  const char16_t* szAddTime;
};

// The rendering is for the debugger output only and is never executed.
inline constexpr size_t kRenderingCapacity = 4096;

// The statement with each value in the place of its parameter: texts between
// single quotes as they are, numbers in decimal, IntIP unsigned; cut to
// kRenderingCapacity - 1 units.
std::u16string RenderSecLogInsert(const SecLogRow& row);

// MachineIP as a number with the first octet most significant: converted to
// the ANSI code page, parsed as a dotted IPv4 address, turned into host order.
// A text the parser rejects gives 4294967295.
uint32_t MachineIpToInt(const char16_t* szMachineIP);
