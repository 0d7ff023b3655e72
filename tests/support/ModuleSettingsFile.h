// The settings file that a module loaded into this test executable reads at
// attach: Config/sqlconn.ini two folders above the executable's own folder.
#pragma once

#include <string>

#include "tests/support/TestDatabase.h"

namespace testdb {

// Writes that file naming `settings`' server, with mode 600. Atomic (written
// aside, then renamed), since test processes of one executable may run side
// by side. Throws std::runtime_error when the path cannot be derived.
// With a `spoolFolder`, section spool turns the module's spool on there.
void WriteModuleSettingsFor(const TestDbSettings& settings, const std::string& spoolFolder = "");

} // namespace testdb
