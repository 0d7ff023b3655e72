// Figures of this process's /proc/self/status, for the memory benchmarks.
// Linux only.
#pragma once

namespace bench {

// The value of a "VmRSS:", "VmHWM:" or "VmData:" line, in bytes; -1 when the
// line is absent.
long long StatusBytes(const char* pszField);

} // namespace bench
