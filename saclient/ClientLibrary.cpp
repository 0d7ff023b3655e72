#include "saclient/ClientLibrary.h"

#include <mysql.h>

#include <mutex>

void EnsureClientLibrary() {
  static std::once_flag s_onceFlag;
  // The library stays initialised until the process ends: connections may be
  // closed by static destructors in any order.
  std::call_once(s_onceFlag, [] { mysql_library_init(0, nullptr, nullptr); });
}
