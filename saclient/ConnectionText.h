// Splitting a connection text "host[:port]@database" into its parts.
// Internal to the client layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ConnectionTarget {
  std::string host;     // UTF-8; empty means the client's default (local socket)
  uint32_t port = 0;    // 0: the client's default port
  std::string database; // UTF-8; empty: no default database
};

// The text is split at its first '@' (a host never holds one); without '@' it
// names a host only. The host part may end in ":port" with decimal digits only;
// an IPv6 address is written in brackets ("[::1]:3306"), and a host part with
// several ':' and no brackets is an IPv6 address without a port. Returns nothing
// when the port is not 0..65535 in decimal, or the brackets are unbalanced.
std::optional<ConnectionTarget> ParseConnectionText(std::u16string_view text);
