/*
 * Turns a connection text into server addresses and a database name, working on views of the input
 * and converting the kept parts to UTF-8. ParseConnectionText cuts the database off first, then
 * hands a host part without a comma to ParseServer and one with commas to ParseServerList, which
 * calls ParseServer for each entry. A failure at any level ends the whole parse, so no partial
 * target is returned.
 */
#include "saclient/ConnectionText.h"

#include "platform/Utf.h"

namespace {

std::optional<uint32_t> ParsePort(std::u16string_view text) {
  // Five digits at most keep the value at 99999 or below, so it cannot overflow before the range
  // check; "00080" still passes as 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(unit - u'0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

struct ParsedServer {
  ServerAddress address;
  // Tells an explicit port 0 from none: in "a:0,b:3306" server a keeps 0.
  bool hasPort = false;
};

// One server "host[:port]" or "[v6][:port]". `bareIpv6` allows a host with
// several ':' and no brackets, taken as an IPv6 address without a port.
std::optional<ParsedServer> ParseServer(std::u16string_view text, bool bareIpv6) {
  ParsedServer server;
  std::u16string_view host = text;
  std::u16string_view portText;
  if (!text.empty() && text.front() == u'[') {
    const size_t close = text.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    const std::u16string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != u':') return std::nullopt;
      portText = rest.substr(1);
      server.hasPort = true;
    }
  } else {
    const size_t colon = text.find(u':');
    if (colon != std::u16string_view::npos) {
      if (text.find(u':', colon + 1) == std::u16string_view::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        server.hasPort = true;
      } else if (!bareIpv6) {
        return std::nullopt;
      }
    }
  }
  if (server.hasPort) {
    const std::optional<uint32_t> port = ParsePort(portText);
    if (!port) return std::nullopt;
    server.address.port = *port;
  }
  server.address.host = platform::Utf16ToUtf8(host);
  return server;
}

std::optional<std::vector<ServerAddress>> ParseServerList(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  for (size_t start = 0;;) {
    const size_t comma = text.find(u',', start);
    parts.push_back(text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  // A ":port" ending the list is the port of every server that names none.
  std::optional<uint32_t> listPort;
  // A reference, so that cutting the port off below also changes the entry the loop parses.
  std::u16string_view& last = parts.back();
  const size_t colon = last.rfind(u':');
  // A ']' after the last ':' means that colon is inside a bracketed address, as in "[::2]", and
  // starts no port.
  if (colon != std::u16string_view::npos && last.find(u']', colon) == std::u16string_view::npos) {
    listPort = ParsePort(last.substr(colon + 1));
    if (!listPort) return std::nullopt;
    last = last.substr(0, colon);
  }
  std::vector<ServerAddress> servers;
  for (const std::u16string_view part : parts) {
    // Also refuses "a,:3306", whose last entry is empty once its port is cut off.
    if (part.empty()) return std::nullopt;
    std::optional<ParsedServer> server = ParseServer(part, false);
    if (!server) return std::nullopt;
    if (!server->hasPort && listPort) server->address.port = *listPort;
    servers.push_back(std::move(server->address));
  }
  return servers;
}

} // namespace

std::optional<ConnectionTarget> ParseConnectionText(std::u16string_view text) {
  ConnectionTarget target;
  std::u16string_view hostPart = text;
  const size_t at = text.find(u'@');
  if (at != std::u16string_view::npos) {
    hostPart = text.substr(0, at);
    target.database = platform::Utf16ToUtf8(text.substr(at + 1));
  }
  // Only the host part is searched, so a comma in the database name makes no list. A lone server
  // skips the list rule, which would take the final 1 of "fe80::1" for a port.
  if (hostPart.find(u',') == std::u16string_view::npos) {
    std::optional<ParsedServer> server = ParseServer(hostPart, true);
    if (!server) return std::nullopt;
    target.servers.push_back(std::move(server->address));
    return target;
  }
  std::optional<std::vector<ServerAddress>> servers = ParseServerList(hostPart);
  if (!servers) return std::nullopt;
  target.servers = std::move(*servers);
  return target;
}
