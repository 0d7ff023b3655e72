// Wire layouts of the hardware-change log (command 4126): the message body the
// host hands over and the alert packet the module sends back. Part of the
// contract in host/ (HostApi.h).
//
// Integers are little-endian 32-bit signed; texts are UTF-16LE in fixed slots,
// zero-terminated inside their slot. Both structures are read and written as raw
// bytes, so every offset is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t CHANGE_LOG_COMMAND = 4126; // 0x101E

// Body of a command-4126 message. The fixed part is 1,932 bytes; the details
// text (ModDetails) follows it directly, up to its terminating zero.
struct ChangeLogRecord {
  int32_t Prefix;                // not read by the module
  int32_t ExtraValue;            // copied into the alert only
  int32_t LogGrade;              // stored; an alert is sent when above 1
  char16_t AddTime[32];          // a time as text, stored as sent
  char16_t MachineIP[32];        // dotted IPv4 text; stored, and converted into IntIP
  char16_t MachineID[64];        // stored
  char16_t ExtraText1[64];       // copied into the alert only
  char16_t MachineGroupID[64];   // stored
  char16_t UserId[64];           // stored
  char16_t UserGroupId[64];      // stored
  char16_t ExtraText2[576];      // copied into the alert only
  // ModDetails (XML change details) starts at byte 1,932.
};

static_assert(offsetof(ChangeLogRecord, Prefix) == 0);
static_assert(offsetof(ChangeLogRecord, ExtraValue) == 4);
static_assert(offsetof(ChangeLogRecord, LogGrade) == 8);
static_assert(offsetof(ChangeLogRecord, AddTime) == 12);
static_assert(offsetof(ChangeLogRecord, MachineIP) == 76);
static_assert(offsetof(ChangeLogRecord, MachineID) == 140);
static_assert(offsetof(ChangeLogRecord, ExtraText1) == 268);
static_assert(offsetof(ChangeLogRecord, MachineGroupID) == 396);
static_assert(offsetof(ChangeLogRecord, UserId) == 524);
static_assert(offsetof(ChangeLogRecord, UserGroupId) == 652);
static_assert(offsetof(ChangeLogRecord, ExtraText2) == 780);
static_assert(sizeof(ChangeLogRecord) == 1932);

inline constexpr size_t CHANGE_LOG_FIXED_SIZE = sizeof(ChangeLogRecord);

// The details text that follows the fixed part of a record.
inline const char16_t* ModDetailsOf(const ChangeLogRecord* record) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const unsigned char*>(record) + CHANGE_LOG_FIXED_SIZE);
}

// The alert forwarded for stored logs of grade 2 and above. Every byte not
// written by a field is zero.
struct ChangeAlertPacket {
  int32_t ExtraValue;            // record ExtraValue
  int32_t LogGrade;              // record LogGrade (2 or more)
  char16_t Id[64];               // the log's GUID text, 36 characters
  char16_t AddTime[32];          // record AddTime
  char16_t MachineIP[32];        // record MachineIP
  char16_t MachineID[64];        // record MachineID
  char16_t ExtraText1[64];       // record ExtraText1
  char16_t MachineGroupID[64];   // record MachineGroupID
  char16_t UserId[64];           // record UserId
  char16_t UserGroupId[64];      // record UserGroupId
  char16_t ExtraText2[576];      // record ExtraText2
};

static_assert(offsetof(ChangeAlertPacket, ExtraValue) == 0);
static_assert(offsetof(ChangeAlertPacket, LogGrade) == 4);
static_assert(offsetof(ChangeAlertPacket, Id) == 8);
static_assert(offsetof(ChangeAlertPacket, AddTime) == 136);
static_assert(offsetof(ChangeAlertPacket, MachineIP) == 200);
static_assert(offsetof(ChangeAlertPacket, MachineID) == 264);
static_assert(offsetof(ChangeAlertPacket, ExtraText1) == 392);
static_assert(offsetof(ChangeAlertPacket, MachineGroupID) == 520);
static_assert(offsetof(ChangeAlertPacket, UserId) == 648);
static_assert(offsetof(ChangeAlertPacket, UserGroupId) == 776);
static_assert(offsetof(ChangeAlertPacket, ExtraText2) == 904);
static_assert(sizeof(ChangeAlertPacket) == 2056);
