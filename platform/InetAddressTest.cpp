/*
 * Checks the conversion of IPv4 text to a 32-bit value in network order, and ntohl on such values.
 * NetworkOrder lays the expected words out byte by byte in memory, so the same table holds on a
 * host of either byte order.
 */
#include "platform/InetAddress.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The address as it lies in memory, first part first.
uint32_t NetworkOrder(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  const unsigned char bytes[] = {a, b, c, d};
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

TEST(InetAddress, ParsesEveryFormIntoNetworkOrderAndRejectsTheRest) {
  // The last part of a text fills all the bytes left to it: 1048581 is 16 * 65536 + 5, so
  // 172.1048581 means 172.16.0.5.
  const uint32_t address = NetworkOrder(172, 16, 0, 5);
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"172.16.0.5", address},
      {"172.16.5", address},
      {"172.1048581", address},
      {"2886729733", address},
      {"0xac.0x10.0.05", address},
      {"172.16.0.5 trailing", address},
      {"0.0.0.0", 0u},
      {"255.255.255.255", platform::INADDR_NONE_VALUE},
      {"", platform::INADDR_NONE_VALUE},
      {"not an address", platform::INADDR_NONE_VALUE},
      {"256.1.1.1", platform::INADDR_NONE_VALUE},
      {"172.16.0.5x", platform::INADDR_NONE_VALUE},
      {"1.2.3.4.5", platform::INADDR_NONE_VALUE},
      {"08.1.1.1", platform::INADDR_NONE_VALUE},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::inet_addr(c.text), c.expected) << c.text;
  EXPECT_EQ(platform::inet_addr(nullptr), platform::INADDR_NONE_VALUE);
}

TEST(InetAddress, NtohlPutsTheFirstByteInMemoryMostSignificant) {
  EXPECT_EQ(platform::ntohl(NetworkOrder(172, 16, 0, 5)), 2886729733u);
  EXPECT_EQ(platform::ntohl(NetworkOrder(1, 2, 3, 4)), 0x01020304u);
  EXPECT_EQ(platform::ntohl(platform::INADDR_NONE_VALUE), 4294967295u);
}

} // namespace
