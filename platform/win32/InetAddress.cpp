/*
 * Forwards to Winsock, except that a null text gives INADDR_NONE_VALUE without a call.
 */
#include "platform/InetAddress.h"

#include <winsock2.h>

namespace platform {

uint32_t inet_addr(const char* text) { return text ? ::inet_addr(text) : INADDR_NONE_VALUE; }

uint32_t(ntohl)(uint32_t value) { return ::ntohl(value); }

} // namespace platform
