/*
 * Gives replay tests a row count read from the database and a text search for sanitizer reports.
 */
#include "tests/reliability/ReplayChecks.h"

namespace reliability {

uint64_t RowCount(const testdb::TestDbSettings& settings, const std::string& condition,
                  const std::vector<std::string>& params) {
  // Each call opens its own connection, so a polling test holds none across a server restart.
  testdb::CRawConnection connection(settings);
  return std::stoull(
      connection.QueryValue("SELECT COUNT(*) FROM SecLog011103 WHERE " + condition, params).value_or("0"));
}

bool HasSanitizerReport(const std::string& output) {
  for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"}) {
    if (output.find(marker) != std::string::npos) return true;
  }
  return false;
}

} // namespace reliability
