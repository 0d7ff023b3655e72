// The fields of a hardware-change record as the reference host reads them from
// JSON: name, kind, place in the record and slot width.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/ChangeRecords.h"

enum class FieldKind {
  Integer, // int32
  Text,    // fixed UTF-16 slot; at most width - 1 units
  Details, // the ModDetails text after the fixed part, any length
};

struct RecordField {
  std::string_view name;
  FieldKind kind;
  size_t offset; // byte offset in the body
  size_t width;  // slot width in UTF-16 units; 0 unless kind is Text
};

#define QV_RECORD_SLOT_WIDTH(member) (sizeof(ChangeLogRecord::member) / sizeof(char16_t))

// In the record's order.
inline constexpr RecordField RECORD_FIELDS[] = {
    {"Prefix", FieldKind::Integer, offsetof(ChangeLogRecord, Prefix), 0},
    {"ExtraValue", FieldKind::Integer, offsetof(ChangeLogRecord, ExtraValue), 0},
    {"LogGrade", FieldKind::Integer, offsetof(ChangeLogRecord, LogGrade), 0},
    {"AddTime", FieldKind::Text, offsetof(ChangeLogRecord, AddTime), QV_RECORD_SLOT_WIDTH(AddTime)},
    {"MachineIP", FieldKind::Text, offsetof(ChangeLogRecord, MachineIP), QV_RECORD_SLOT_WIDTH(MachineIP)},
    {"MachineID", FieldKind::Text, offsetof(ChangeLogRecord, MachineID), QV_RECORD_SLOT_WIDTH(MachineID)},
    {"ExtraText1", FieldKind::Text, offsetof(ChangeLogRecord, ExtraText1), QV_RECORD_SLOT_WIDTH(ExtraText1)},
    {"MachineGroupID", FieldKind::Text, offsetof(ChangeLogRecord, MachineGroupID),
     QV_RECORD_SLOT_WIDTH(MachineGroupID)},
    {"UserId", FieldKind::Text, offsetof(ChangeLogRecord, UserId), QV_RECORD_SLOT_WIDTH(UserId)},
    {"UserGroupId", FieldKind::Text, offsetof(ChangeLogRecord, UserGroupId), QV_RECORD_SLOT_WIDTH(UserGroupId)},
    {"ExtraText2", FieldKind::Text, offsetof(ChangeLogRecord, ExtraText2), QV_RECORD_SLOT_WIDTH(ExtraText2)},
    {"ModDetails", FieldKind::Details, CHANGE_LOG_FIXED_SIZE, 0},
};

#undef QV_RECORD_SLOT_WIDTH

// The field called `name`, or null.
inline const RecordField* FindRecordField(std::string_view name) {
  for (const RecordField& field : RECORD_FIELDS) {
    if (field.name == name) return &field;
  }
  return nullptr;
}
