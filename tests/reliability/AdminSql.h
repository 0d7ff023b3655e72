// SQL run as the test server's administrator, for faults that the test user
// may not cause.
#pragma once

#include <string>

#include "tests/support/TestDatabase.h"

namespace reliability {

// Runs `sql` (statements separated by ';') as the server's administrator,
// through its socket; throws when the client reports an error.
void AdminSql(const testdb::TestDbSettings& settings, const std::string& sql);

} // namespace reliability
