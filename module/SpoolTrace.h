// The spool's trace lines through the host's logging facility, apart from
// the spool's other code: the facility's headers bring the Windows headers'
// macros, which would rename the platform layer's functions.
#pragma once

#include <string>

// One trace line when the spool is opened: ready, or why it cannot be used.
// Both texts are UTF-8 and are traced as values, never as formats.
void TraceSpoolOpen(const std::string& folder, bool bUsable, const std::string& problem);
