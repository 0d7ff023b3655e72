// Splitting a connection text "host[:port][,host[:port]...]@database" into its
// parts. Internal to the client layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ServerAddress {
  std::string host;  // UTF-8; empty means the client's default (local socket)
  uint32_t port = 0; // 0: the client's default port

  bool operator==(const ServerAddress&) const = default;
};

struct ConnectionTarget {
  std::vector<ServerAddress> servers; // in the order they are tried; never empty
  std::string database;               // UTF-8; empty: no default database
};

// The text is split at its first '@' (a host never holds one); without '@' it
// names servers only. One server: the host may end in ":port" with decimal
// digits only; an IPv6 address is written in brackets ("[::1]:3306"), and a
// host with several ':' and no brackets is an IPv6 address without a port.
// Several servers are separated by ','; there an IPv6 address needs brackets,
// and a ":port" that ends the whole list applies to every server that names
// no port of its own ("a,b:3306" is a:3306 and b:3306, "a:1,b:2:3306" is a:1
// and b:2). Returns nothing when a port is not 0..65535 in decimal, a server
// of a list is empty, or brackets are unbalanced.
std::optional<ConnectionTarget> ParseConnectionText(std::u16string_view text);
