#include "tools/host/ProbeRow.h"

#include <cstdint>
#include <limits>
#include <string>

#include "module/operator/Operator.h"
#include "saclient/SACommand.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"

namespace {

constexpr size_t WIDE_SLOT = 63;   // MachineID, MachineGroupID, UserId, UserGroupId
constexpr size_t NARROW_SLOT = 31; // MachineIP, AddTime

// `label` padded with '-' to `width` UTF-16 units.
std::u16string Fill(std::u16string label, size_t width) {
  // resize also cuts a label that is too long, so the result is exactly `width` units. A character
  // outside the Basic Multilingual Plane uses up two of them.
  label.resize(width, u'-');
  return label;
}

} // namespace

bool StoreProbeRow(SAConnection& connection) {
  const std::u16string id = NewLogId();
  const std::u16string details =
      Fill(u"<Item ChangType=\"1\" ChangProject=\"1\"><Probe text=\"quarvelin-host check\"/></Item>",
           PROBE_DETAILS_LENGTH);
  try {
    SACommand command(&connection, RowStatement());
    command.SetParamText(1, id);
    command.SetParamText(2, Fill(u"quarvelin-host check probe, rolled back ", WIDE_SLOT));
    command.SetParamText(3, Fill(u"probe group ", WIDE_SLOT));
    command.SetParamText(4, Fill(u"255.255.255.255 ", NARROW_SLOT));
    command.SetParamUInt32(5, std::numeric_limits<uint32_t>::max());
    // A character outside the Basic Multilingual Plane: two units, four UTF-8 bytes.
    command.SetParamText(6, Fill(u"probe user \U0001F50D ", WIDE_SLOT));
    command.SetParamText(7, Fill(u"probe user group ", WIDE_SLOT));
    command.SetParamInt32(8, std::numeric_limits<int32_t>::min());
    command.SetParamInt32(9, std::numeric_limits<int32_t>::max());
    command.SetParamText(10, details);
    command.SetParamInt32(11, std::numeric_limits<int32_t>::max());
    command.SetParamText(12, Fill(u"2026-12-24 09:00:00 ", NARROW_SLOT));
    command.Execute();
    connection.Rollback();
  } catch (const SAException&) {
    try {
      connection.Rollback();
    } catch (const SAException&) {
    }
    return false;
  }
  return true;
}
