#include "tools/host/AlertJson.h"

#include <nlohmann/json.hpp>

#include "module/FixedText.h"
#include "platform/Utf.h"

namespace {

void PutText(nlohmann::ordered_json& object, const char* name, std::u16string_view text) {
  object[name] = platform::Utf16ToUtf8(text);
}

} // namespace

std::string AlertToJsonLine(const ChangeAlertPacket& packet) {
  nlohmann::ordered_json object;
  object["ExtraValue"] = packet.ExtraValue;
  object["LogGrade"] = packet.LogGrade;
  PutText(object, "Id", SlotText(packet.Id));
  PutText(object, "AddTime", SlotText(packet.AddTime));
  PutText(object, "MachineIP", SlotText(packet.MachineIP));
  PutText(object, "MachineID", SlotText(packet.MachineID));
  PutText(object, "ExtraText1", SlotText(packet.ExtraText1));
  PutText(object, "MachineGroupID", SlotText(packet.MachineGroupID));
  PutText(object, "UserId", SlotText(packet.UserId));
  PutText(object, "UserGroupId", SlotText(packet.UserGroupId));
  PutText(object, "ExtraText2", SlotText(packet.ExtraText2));
  std::string line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line.push_back('\n');
  return line;
}
