// Reading back what a replay left: rows in the server's SecLog011103 and the
// alerts the host delivered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"

namespace reliability {

// Rows of seclog.SecLog011103 that satisfy `condition` (SQL with placeholders
// for `params`; a constant text, never built from data).
uint64_t RowCount(const testdb::TestDbSettings& settings, const std::string& condition = "TRUE",
                  const std::vector<std::string>& params = {});

// True when `output` holds a report of AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer or ThreadSanitizer.
bool HasSanitizerReport(const std::string& output);

} // namespace reliability
