/*
 * Builds JSON test records from a phase name and a run of sequence numbers, and works out from the
 * same numbers how many of them alert, so a test can check a replay by arithmetic.
 */
#include "tests/reliability/PhaseRecords.h"

#include <nlohmann/json.hpp>

namespace reliability {
namespace {

// Both the records and the expected count take their grades from here, so the two cannot drift
// apart.
int32_t GradeOf(uint64_t sequence) { return static_cast<int32_t>(sequence % 4); }

} // namespace

std::string PhaseRecords(const std::string& phase, uint64_t first, uint64_t count) {
  std::string lines;
  for (uint64_t sequence = first; sequence < first + count; ++sequence) {
    const nlohmann::json record = {
        {"ExtraValue", static_cast<int32_t>(sequence % 100000)},
        {"LogGrade", GradeOf(sequence)},
        {"AddTime", "seq-" + std::to_string(sequence)},
        {"MachineIP", "10.9." + std::to_string(sequence / 256 % 256) + "." + std::to_string(sequence % 256)},
        {"MachineID", "rel-machine-" + std::to_string(sequence % 97)},
        {"MachineGroupID", phase},
        {"UserId", "rel-user-" + std::to_string(sequence % 13)},
        {"UserGroupId", "reliability"},
        {"ModDetails", "<Item ChangType=\"" + std::to_string(sequence % 7) + "\" ChangProject=\"" +
                           std::to_string(sequence % 11) + "\"><Disk old='a' new='b'/></Item>"},
    };
    lines += record.dump();
    lines += '\n';
  }
  return lines;
}

uint64_t AlertingRecords(uint64_t first, uint64_t count) {
  uint64_t alerting = 0;
  // With first 1 and count 4 the grades are 1, 2, 3, 0, so the result is 2.
  for (uint64_t sequence = first; sequence < first + count; ++sequence) {
    if (GradeOf(sequence) >= 2) ++alerting;
  }
  return alerting;
}

} // namespace reliability
