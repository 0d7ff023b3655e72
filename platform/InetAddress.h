// IPv4 address text and byte order, as the Winsock calls of the same names
// give them.
#pragma once

#include <cstdint>

#include "platform/Export.h"

namespace platform {

// The address inet_addr returns for a text it rejects; equal to the address
// 255.255.255.255, which therefore cannot be told from a rejected text.
inline constexpr uint32_t INADDR_NONE_VALUE = 0xFFFFFFFFu;

// The IPv4 address in `text` in network byte order (its first part in the
// lowest byte of memory). The text is one to four parts separated by '.', each
// decimal, octal (leading 0) or hexadecimal (leading 0x); the last part fills
// the bytes the earlier ones leave, so "172.16.5" and "2886729733" both give
// 172.16.0.5. The text ends at its NUL or at a white-space character; an
// empty or null text, a part too large for its bytes or any other character
// gives INADDR_NONE_VALUE.
QV_PLATFORM_API uint32_t inet_addr(const char* text);

// A 32-bit value in network byte order turned into host order. (Parenthesised
// so that a system header's ntohl macro, where one is in scope, leaves it alone.)
QV_PLATFORM_API uint32_t(ntohl)(uint32_t value);

} // namespace platform
