/*
 * Checks the parser through ParseConnectionText alone, with no connection opened. Tables of texts
 * cover one server and lists of servers, comparing hosts, ports and database; a last set of
 * malformed texts must give no result.
 */
#include "saclient/ConnectionText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ConnectionText, SplitsHostPortAndDatabase) {
  struct Case {
    const char16_t* text;
    const char* host;
    uint32_t port;
    const char* database;
  };
  const Case cases[] = {
      {u"127.0.0.1:56788@seclog", "127.0.0.1", 56788, "seclog"},
      {u"127.0.0.1:0@seclog", "127.0.0.1", 0, "seclog"},
      {u"db.example:65535@seclog", "db.example", 65535, "seclog"},
      {u"localhost@seclog", "localhost", 0, "seclog"},
      {u"10.0.0.1", "10.0.0.1", 0, ""},
      {u"@seclog", "", 0, "seclog"},
      {u"[::1]:3306@seclog", "::1", 3306, "seclog"},
      {u"[::1]@seclog", "::1", 0, "seclog"},
      {u"fe80::1@seclog", "fe80::1", 0, "seclog"},
      {u"host:1@data@base", "host", 1, "data@base"},
      {u"主机:7@库", "主机", 7, "库"},
  };
  for (const Case& c : cases) {
    const std::optional<ConnectionTarget> target = ParseConnectionText(c.text);
    // Fatal checks, because the lines below read the target and its first server, which must exist
    // by then.
    ASSERT_TRUE(target.has_value()) << c.host;
    ASSERT_EQ(target->servers.size(), 1u) << c.host;
    EXPECT_EQ(target->servers[0].host, c.host);
    EXPECT_EQ(target->servers[0].port, c.port) << c.host;
    EXPECT_EQ(target->database, c.database) << c.host;
  }
}

// The port that ends a list (the module appends its port setting to the
// address) reaches every server that names none.
TEST(ConnectionText, SplitsAListOfServers) {
  struct Case {
    const char16_t* text;
    std::vector<std::pair<std::string, uint32_t>> servers;
  };
  // In "a:1,b,c:9" the 9 is cut from c as the list's port, then given to b and back to c, while a
  // keeps 1.
  const Case cases[] = {
      {u"a,b:3306@seclog", {{"a", 3306}, {"b", 3306}}},
      {u"a:1,b:2@seclog", {{"a", 1}, {"b", 2}}},
      {u"a:1,b:2:3306@seclog", {{"a", 1}, {"b", 2}}},
      {u"a:1,b,c:9@seclog", {{"a", 1}, {"b", 9}, {"c", 9}}},
      {u"a,b@seclog", {{"a", 0}, {"b", 0}}},
      {u"[::1]:5,[::2]:3306@seclog", {{"::1", 5}, {"::2", 3306}}},
      {u"[::1],[::2]@seclog", {{"::1", 0}, {"::2", 0}}},
  };
  for (const Case& c : cases) {
    const std::optional<ConnectionTarget> target = ParseConnectionText(c.text);
    ASSERT_TRUE(target.has_value()) << c.servers.front().first;
    // Copied into pairs, which compare as a whole with the expected list, order included.
    std::vector<std::pair<std::string, uint32_t>> servers;
    for (const ServerAddress& server : target->servers) servers.emplace_back(server.host, server.port);
    EXPECT_EQ(servers, c.servers);
    EXPECT_EQ(target->database, "seclog");
  }
}

// The cases fail at different steps. "host:0000003306" is refused for its length, though its value
// is in range; "[::1]x" for text after the bracket that is not a port. In "a:1:2,b" the first
// entry has two ':' and no brackets, and only the last entry of a list may carry a second port.
TEST(ConnectionText, RefusesBadPortsAndBrackets) {
  for (const char16_t* text : {u"host:-1@seclog", u"host:65536@seclog", u"host:@seclog", u"host:12a@seclog",
                               u"host:0000003306@seclog", u"[::1@seclog", u"[::1]x@seclog", u"[::1]:@seclog",
                               u"a,,b:1@seclog", u",a:1@seclog", u"a,b:x@seclog", u"fe80::1,a:1@seclog",
                               u"a:1:2,b@seclog"}) {
    EXPECT_FALSE(ParseConnectionText(text).has_value());
  }
}

} // namespace
