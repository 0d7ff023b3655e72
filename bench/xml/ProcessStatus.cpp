#include "bench/xml/ProcessStatus.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

long long StatusBytes(const char* pszField) {
  std::ifstream status("/proc/self/status");
  std::string strLine;
  const size_t nFieldLength = std::strlen(pszField);
  while (std::getline(status, strLine)) {
    if (strLine.compare(0, nFieldLength, pszField) == 0) return std::atoll(strLine.c_str() + nFieldLength) * 1024;
  }
  return -1;
}

} // namespace bench
