// The check command: shows the settings the module will read from this
// executable's place (never the password), connects as the module does, and
// checks that seclog.SecLog011103 holds the module's twelve columns.
#pragma once

#include <ostream>

// Writes the report to `out`; returns 0 only when the connection opened and
// every column is there, 1 otherwise.
int CheckSettings(std::ostream& out);
