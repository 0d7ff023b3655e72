// The check command: shows the settings the module will read from this
// executable's place (never the password) with warnings about them, connects as
// the module does, shows whether the session is encrypted, and proves that the
// module's INSERT is taken (ProbeRow.h).
#pragma once

#include <ostream>

// Writes the report to `out`, and a failure with its error and a hint to
// `err`; returns 0 only when the connection opened and the probe row was
// taken, 1 otherwise. Warnings alone do not fail the check. Settings the module
// cannot connect with (a file it may not read, a port outside 1-65535) fail it
// without a connect.
int CheckSettings(std::ostream& out, std::ostream& err);
