#include "platform/InetAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace platform {

uint32_t inet_addr(const char* text) {
  // The POSIX call parses the same forms, and gives INADDR_NONE for the
  // rejected texts; only a null text it would not survive.
  return text ? ::inet_addr(text) : INADDR_NONE_VALUE;
}

uint32_t(ntohl)(uint32_t value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

} // namespace platform
