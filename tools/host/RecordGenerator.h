// Synthetic hardware-change records for replays and measurements.
//
// A small fleet of machines and users, derived from the seed, reports changes
// of a few shapes (a device added, removed or modified) with grades 0 to 3;
// about one record in twenty-five carries malformed details and about one in
// two hundred an address no parser accepts. Every record fits its slots.
//
// The output depends on the seed alone, on every platform: the generator uses
// its own random number source and no library distribution.
#pragma once

#include <cstdint>
#include <string>

class CRecordGenerator {
public:
  explicit CRecordGenerator(uint64_t seed);

  // The next record as one JSON object with the record's field names, ended
  // by a line feed.
  std::string NextJsonLine();

private:
  struct Machine;

  uint64_t Random();
  uint32_t Below(uint32_t bound); // uniform enough in [0, bound)
  Machine MachineAt(uint32_t index) const;

  const uint64_t m_nSeed;
  uint64_t m_nState;
  uint64_t m_nIndex = 0;
  int64_t m_nTime; // seconds since 1970, UTC
};
