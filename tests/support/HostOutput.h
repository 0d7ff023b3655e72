// Reading what quarvelin-host writes: its summary and JSON Lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The summary at the end of a run; a value the text lacks stays at the
// impossible UINT64_MAX (seconds at -1), so a missing line fails any check.
struct RunSummary {
  uint64_t messages = UINT64_MAX;
  uint64_t alerts = UINT64_MAX;
  uint64_t databaseFailures = UINT64_MAX;
  uint64_t connectFailures = UINT64_MAX;
  uint64_t insertFailures = UINT64_MAX;
  uint64_t stored = UINT64_MAX;
  uint64_t spooled = UINT64_MAX;
  uint64_t replayed = UINT64_MAX;
  uint64_t lost = UINT64_MAX;
  uint64_t waiting = 0; // shown only when rows still wait in the spool
  uint64_t damaged = UINT64_MAX;
  uint64_t alreadyStored = 0; // shown only when the replay met rows stored before
  double seconds = -1;
};

RunSummary ParseSummary(const std::string& standardError);

// One JSON value per non-empty line.
std::vector<nlohmann::json> JsonLines(const std::string& text);
