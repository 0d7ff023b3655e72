#include "saclient/ConnectionText.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(target.has_value()) << c.host;
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->port, c.port) << c.host;
    EXPECT_EQ(target->database, c.database) << c.host;
  }
}

TEST(ConnectionText, RefusesBadPortsAndBrackets) {
  for (const char16_t* text : {u"host:-1@seclog", u"host:65536@seclog", u"host:@seclog", u"host:12a@seclog",
                               u"host:0000003306@seclog", u"[::1@seclog", u"[::1]x@seclog", u"[::1]:@seclog"}) {
    EXPECT_FALSE(ParseConnectionText(text).has_value());
  }
}

} // namespace
