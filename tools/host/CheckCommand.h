// The check command: shows the settings the module will read from this
// executable's place (never the password) with warnings about them, connects as
// the module does, shows whether the session is encrypted, and proves that the
// module's INSERT is taken (ProbeRow.h).
#pragma once

#include <ostream>

// Writes the report to `out`, with the error and a hint for a failure; returns
// 0 only when the connection opened and the probe row was taken, 1 otherwise.
// Warnings alone do not fail the check.
int CheckSettings(std::ostream& out);
