// Fuzz target: the record path of one hardware-change message.
//
// Input: the first 1,932 bytes are the fixed part of a ChangeLogRecord (zero
// filled when the input is shorter), so every slot may be full without a
// terminator; the bytes after it are the ModDetails text as UTF-16LE, up to its
// first zero unit. The record goes through the details extraction, the IntIP
// conversion, the diagnostic rendering of its row and the alert builder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/SecLogRow.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "host/ChangeRecords.h"
#include "host/FixedText.h"
#include "module/ChangeAlert.h"
#include "module/ParseXml.h"
#include "xml/testing/IndexComparison.h"

namespace {

constexpr char16_t ID[] = u"0f8fad5b-d9cb-469f-a165-70867728950e";

// A slot read as the module reads it: up to its terminator, at most width - 1.
template <size_t Width>
std::u16string SlotString(const char16_t (&slot)[Width]) {
  return std::u16string(SlotText(slot));
}

// The value of four decimal octets of 1 to 3 digits without leading zeros,
// each up to 255, joined by dots; nothing for any other text.
std::optional<uint32_t> DottedQuadValue(std::u16string_view text) {
  uint32_t value = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (text.empty() || text[0] != u'.') return std::nullopt;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    uint32_t number = 0;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9' && digits < 3) {
      number = number * 10 + (text[digits] - u'0');
      ++digits;
    }
    if (digits == 0 || number > 255 || (digits > 1 && text[0] == u'0')) return std::nullopt;
    text.remove_prefix(digits);
    value = value << 8 | number;
  }
  if (!text.empty()) return std::nullopt;
  return value;
}

// An alert slot holds the record slot's text, cut to width - 1, and zeros
// after it to the end of the slot.
template <size_t Width>
void CheckAlertSlot(const char16_t (&alert)[Width], std::u16string_view source, const char* explanation) {
  const size_t kept = source.size() < Width - 1 ? source.size() : Width - 1;
  FUZZ_CHECK(std::u16string_view(alert, kept) == source.substr(0, kept), explanation);
  for (size_t i = kept; i < Width; ++i) FUZZ_CHECK(alert[i] == 0, explanation);
}

void CheckAlert(const ChangeLogRecord& record) {
  // The record alone, in an allocation of exactly its size: the builder must
  // not read past the last slot.
  const auto fixed = std::make_unique<ChangeLogRecord>();
  std::memcpy(fixed.get(), &record, sizeof record);
  ChangeAlertPacket packet;
  std::memset(&packet, 0xA5, sizeof packet);
  BuildChangeAlert(*fixed, ID, packet);

  FUZZ_CHECK(packet.ExtraValue == record.ExtraValue && packet.LogGrade == record.LogGrade,
             "the alert carries ExtraValue and LogGrade");
  CheckAlertSlot(packet.Id, ID, "the Id slot holds the Id text and zeros");
  CheckAlertSlot(packet.AddTime, SlotText(record.AddTime), "AddTime is copied within its slot");
  CheckAlertSlot(packet.MachineIP, SlotText(record.MachineIP), "MachineIP is copied within its slot");
  CheckAlertSlot(packet.MachineID, SlotText(record.MachineID), "MachineID is copied within its slot");
  CheckAlertSlot(packet.ExtraText1, SlotText(record.ExtraText1), "ExtraText1 is copied within its slot");
  CheckAlertSlot(packet.MachineGroupID, SlotText(record.MachineGroupID), "MachineGroupID is copied within its slot");
  CheckAlertSlot(packet.UserId, SlotText(record.UserId), "UserId is copied within its slot");
  CheckAlertSlot(packet.UserGroupId, SlotText(record.UserGroupId), "UserGroupId is copied within its slot");
  CheckAlertSlot(packet.ExtraText2, SlotText(record.ExtraText2), "ExtraText2 is copied within its slot");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t fixedBytes = size < CHANGE_LOG_FIXED_SIZE ? size : CHANGE_LOG_FIXED_SIZE;
  const std::u16string units = fuzz::UnitsOf(data + fixedBytes, size - fixedBytes);
  const std::u16string details = units.substr(0, units.find(u'\0'));

  // The body as the host hands it over: the fixed part, then the details and
  // their terminator, and nothing after.
  std::vector<unsigned char> body(CHANGE_LOG_FIXED_SIZE + (details.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(body.data(), data, fixedBytes);
  std::memcpy(body.data() + CHANGE_LOG_FIXED_SIZE, details.data(), details.size() * sizeof(char16_t));
  const auto* record = reinterpret_cast<const ChangeLogRecord*>(body.data());
  const char16_t* szModDetails = ModDetailsOf(record);

  constexpr int32_t UNTOUCHED = 0x5EED;
  int32_t modType = UNTOUCHED;
  int32_t modProject = UNTOUCHED;
  const std::u16string_view measured = CParseXml().ParseChangeInfo(szModDetails, modType, modProject);
  FUZZ_CHECK(measured.data() == szModDetails && measured.size() == std::u16string_view(szModDetails).size(),
             "the extraction returns the details as measured to their NUL");
  FUZZ_CHECK_EMPTY(DifferenceFromRules(measured),
                   "the accelerated parse gives the result, the index and the report of the rules");
  if (details.find(u"<Item") == std::u16string::npos) {
    FUZZ_CHECK(modType == UNTOUCHED && modProject == UNTOUCHED, "without an Item element both outputs keep their values");
  }

  const std::u16string machineIp = SlotString(record->MachineIP);
  const uint32_t intIp = MachineIpToInt(machineIp.c_str());
  if (const std::optional<uint32_t> expected = DottedQuadValue(machineIp)) {
    FUZZ_CHECK(intIp == *expected, "a dotted address becomes its number, first octet most significant");
  }

  const std::u16string addTime = SlotString(record->AddTime);
  const std::u16string machineId = SlotString(record->MachineID);
  const std::u16string machineGroupId = SlotString(record->MachineGroupID);
  const std::u16string userId = SlotString(record->UserId);
  const std::u16string userGroupId = SlotString(record->UserGroupId);
  const SecLogRow row{ID,           machineId.c_str(), machineGroupId.c_str(), machineIp.c_str(),
                      intIp,         userId.c_str(),    userGroupId.c_str(),    modProject,
                      modType,       szModDetails,      record->LogGrade,       addTime.c_str()};
  const CSecLogInsertText text(row);
  const std::u16string_view rendering = text.View();
  FUZZ_CHECK(rendering.size() <= RENDERING_CAPACITY - 1, "the rendering is at most 4,095 units");
  FUZZ_CHECK(rendering.data()[rendering.size()] == u'\0', "the rendering is terminated");
  const std::u16string_view statement(INSERT_SEC_LOG_STATEMENT);
  const std::u16string_view head = statement.substr(0, statement.find(u'?'));
  FUZZ_CHECK(rendering.compare(0, head.size(), head) == 0, "the rendering begins with the statement");
  if (rendering.size() < RENDERING_CAPACITY - 1) {
    const std::u16string tail = u"'" + addTime + u"')";
    FUZZ_CHECK(rendering.size() >= tail.size() && rendering.compare(rendering.size() - tail.size(), tail.size(), tail) == 0,
               "a rendering that was not cut ends with the last value, AddTime");
  }

  CheckAlert(*record);
  return 0;
}
