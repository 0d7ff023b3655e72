// Records for replays whose rows are counted back by phase: the part of a run
// before, during or after a fault. Each record carries its phase in
// MachineGroupID and its sequence number in AddTime; grades run 0, 1, 2, 3 in
// turn, so half of them alert.
#pragma once

#include <cstdint>
#include <string>

namespace reliability {

// The host hands records to its workers in batches of 64; a phase of whole
// batches reaches the workers as soon as its last line is read.
inline constexpr uint64_t HOST_BATCH = 64;

// JSON Lines for the records with sequence numbers [first, first + count).
std::string PhaseRecords(const std::string& phase, uint64_t first, uint64_t count);

// How many of those records have a grade of 2 or more.
uint64_t AlertingRecords(uint64_t first, uint64_t count);

} // namespace reliability
