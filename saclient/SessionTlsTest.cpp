// What the client layer sends to a server that offers no TLS and asks for
// login methods that would hand over the password, read byte by byte by a
// listener of the test's own.
#include <gtest/gtest.h>
#include <mysql.h>

#include <string>

#include "saclient/SAClient.h"
#include "tests/support/LoginListener.h"
#include "tests/support/TestDatabase.h"

namespace {

using testdb::CLoginListener;
using testdb::LoginScript;

constexpr char USER[] = "listener_user";
constexpr const char* PASSWORD = testdb::LISTENER_PASSWORD;

// The clear-text method named in the greeting, and asked for in a switch.
const LoginScript CLEAR_TEXT_AT_ONCE{"mysql_clear_password", "", ""};
const LoginScript CLEAR_TEXT_IN_A_SWITCH{"mysql_native_password", "mysql_clear_password", ""};
// A question for the password (type 2, marked as the last), as PAM logins ask it.
const LoginScript PASSWORD_QUESTION{"mysql_native_password", "dialog", "\x05Password: "};
// The RSA path of these methods takes the key from the server: one that
// impersonates the server reads the password.
const LoginScript SERVER_KEY_METHOD{"mysql_native_password", "caching_sha2_password",
                                   std::string("0123456789abcdefghij", 21)};
const LoginScript SERVER_KEY_METHOD_AT_ONCE{"sha256_password", "", ""};
const LoginScript NATIVE_ONLY{"mysql_native_password", "", ""};

struct Attempt {
  std::string received;
  int packets = 0;
  std::string error; // empty when the connect succeeded
};

Attempt ConnectThroughLayer(const LoginScript& script, const std::u16string& tls) {
  CLoginListener listener(script);
  Attempt attempt;
  {
    SAConnection connection;
    connection.setOption(u"TLS") = tls;
    const std::u16string text = testdb::Utf16("127.0.0.1:" + std::to_string(listener.Port()) + "@seclog");
    try {
      connection.Connect(text, testdb::Utf16(USER), testdb::Utf16(PASSWORD), SA_MySQL_Client);
    } catch (const SAException& error) {
      attempt.error = error.ErrorMessage().ToUtf8();
      if (attempt.error.empty()) attempt.error = "(no text)";
    }
  }
  attempt.received = listener.Received();
  attempt.packets = listener.PacketsReceived();
  EXPECT_TRUE(listener.ClientCame());
  return attempt;
}

// The client library by itself, with nothing restricted: the listener must see
// the password, or the tests below could not see it either.
TEST(LoginListener, SeesThePasswordTheClientLibraryHandsOverByDefault) {
  for (const LoginScript& script : {CLEAR_TEXT_AT_ONCE, CLEAR_TEXT_IN_A_SWITCH, PASSWORD_QUESTION}) {
    SCOPED_TRACE(script.greetingMethod + " then " + script.switchMethod);
    CLoginListener listener(script);
    MYSQL* mysql = mysql_init(nullptr);
    ASSERT_NE(mysql, nullptr);
    EXPECT_EQ(mysql_real_connect(mysql, "127.0.0.1", USER, PASSWORD, "seclog",
                                 static_cast<unsigned int>(listener.Port()), nullptr, 0),
              nullptr);
    mysql_close(mysql);
    EXPECT_NE(listener.Received().find(PASSWORD), std::string::npos);
  }
}

// tls=on or verify: nothing at all reaches a server that cannot encrypt, not
// even the user name, whatever login method it names.
TEST(SessionTls, NothingReachesAServerThatOffersNoTls) {
  for (const std::u16string tls : {u"on", u"verify", u"ON"}) {
    for (const LoginScript& script : {NATIVE_ONLY, CLEAR_TEXT_AT_ONCE, CLEAR_TEXT_IN_A_SWITCH}) {
      SCOPED_TRACE(SAString(tls).ToUtf8() + ": " + script.greetingMethod + " then " + script.switchMethod);
      const Attempt attempt = ConnectThroughLayer(script, tls);
      EXPECT_TRUE(attempt.received.empty()) << attempt.received.size() << " bytes arrived";
      EXPECT_NE(attempt.error.find("the server does not offer TLS"), std::string::npos) << attempt.error;
    }
  }
}

// Without TLS the layer logs in with methods that prove the password without
// sending it, and refuses every other one before it is answered.
TEST(SessionTls, AnUnencryptedSessionNeverAnswersAMethodThatRevealsThePassword) {
  struct Case {
    const char* name;
    LoginScript script;
    int packets; // what the client sent: 0, or its first reply only
  };
  const Case cases[] = {
      {"clear text named in the greeting", CLEAR_TEXT_AT_ONCE, 0},
      {"clear text asked for in a switch", CLEAR_TEXT_IN_A_SWITCH, 1},
      {"a password question", PASSWORD_QUESTION, 1},
      {"a key from the server, in a switch", SERVER_KEY_METHOD, 1},
      {"a key from the server, in the greeting", SERVER_KEY_METHOD_AT_ONCE, 0},
  };
  for (const std::u16string tls : {u"", u"off"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(SAString(tls).ToUtf8() + ": " + c.name);
      const Attempt attempt = ConnectThroughLayer(c.script, tls);
      EXPECT_EQ(attempt.received.find(PASSWORD), std::string::npos);
      EXPECT_EQ(attempt.packets, c.packets);
      EXPECT_NE(attempt.error.find("is not encrypted"), std::string::npos) << attempt.error;
    }
  }
  // The usual method still logs in: its reply reaches the listener, which
  // refuses it as it refuses everybody.
  const Attempt native = ConnectThroughLayer(NATIVE_ONLY, u"off");
  EXPECT_EQ(native.packets, 1);
  EXPECT_NE(native.received.find(USER), std::string::npos);
  EXPECT_EQ(native.received.find(PASSWORD), std::string::npos);
  EXPECT_NE(native.error.find("Access denied"), std::string::npos) << native.error;
}

} // namespace
