/*
 * Feeds fixed client errors, library texts, TLS modes and CA file names to ExplainTlsFailure and
 * compares the whole sentence that comes back. No server or certificate is involved, because the
 * function works on the texts alone. Rows do not depend on each other, and a mismatch in one does
 * not stop those after it.
 */
#include "saclient/TlsFailureText.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Utf.h"

namespace {

// The library's texts as Connector/C with OpenSSL 3 (and 1.1, for the
// spelling) writes them; an empty expectation means the library's text stands.
TEST(TlsFailureText, SaysWhatTheFailureMeans) {
  // Inputs are UTF-16, as the function takes them; the expected text is UTF-8, so both sides of
  // the comparison are plain narrow strings. An empty ca stands for the system's store.
  struct Case {
    unsigned int error;
    const char16_t* library;
    const char16_t* mode;
    const char16_t* ca;
    const char* expected;
  };
  // The ca column matters beyond its place in the sentence: "No such file or directory" is looked
  // for only when a CA file is given, so that row with an empty ca would yield an empty text. The
  // plain self-signed row matches by its ending, while the "in certificate chain" rows match an
  // earlier test and blame the CA. In the 1045 row the error number decides before the text is
  // searched.
  const Case cases[] = {
      {2026, u"TLS/SSL error: SSL is required, but the server does not support it", u"on", u"",
       "the server does not offer TLS, which this connection requires (TLS on): refused before anything of the login "
       "was sent"},
      {2026, u"TLS/SSL error: self-signed certificate in certificate chain", u"verify", u"/etc/q/ca.pem",
       "the server's certificate is not signed by the CA in /etc/q/ca.pem (the TLS library said: TLS/SSL error: "
       "self-signed certificate in certificate chain)"},
      {2026, u"TLS/SSL error: self signed certificate in certificate chain", u"verify", u"",
       "the server's certificate is not signed by a CA of the system's store (the TLS library said: TLS/SSL error: "
       "self signed certificate in certificate chain)"},
      {2026, u"TLS/SSL error: unable to get local issuer certificate", u"verify", u"/ca.pem",
       "the server's certificate is not signed by the CA in /ca.pem (the TLS library said: TLS/SSL error: unable to "
       "get local issuer certificate)"},
      {2026, u"TLS/SSL error: self-signed certificate", u"verify", u"/ca.pem",
       "the server's certificate is self-signed, not signed by the CA in /ca.pem (the TLS library said: TLS/SSL "
       "error: self-signed certificate)"},
      {2026, u"TLS/SSL error: Validation of SSL server certificate failed", u"verify", u"/ca.pem",
       "the server's certificate does not name the host connected to (the TLS library said: TLS/SSL error: "
       "Validation of SSL server certificate failed)"},
      {5010, u"Authentication plugin 'mysql_native_password' couldn't be found in restricted_auth plugin list.", u"",
       u"",
       "the server asked for a login method that would reveal the password (clear text, a question for it, or "
       "encryption with a key of the server's choosing), and the session is not encrypted: refused, the password "
       "was not sent"},
      {2026, u"TLS/SSL error: No such file or directory (2)", u"verify", u"/etc/q/ca.pem",
       "the CA file /etc/q/ca.pem cannot be read (the TLS library said: TLS/SSL error: No such file or directory "
       "(2))"},
      {2026, u"TLS/SSL error: no certificate or crl found", u"verify", u"/etc/q/ca.pem",
       "the CA file /etc/q/ca.pem holds no certificate (PEM) (the TLS library said: TLS/SSL error: no certificate "
       "or crl found)"},
      // Texts that say what happened already.
      {2026, u"TLS/SSL error: certificate has expired", u"verify", u"/ca.pem", ""},
      {2026, u"TLS/SSL error: Server certificate validation failed. The certificate chain was issued by an "
             u"authority that is not trusted",
       u"verify", u"/ca.pem", ""},
      // Another error that happens to hold such words is not a TLS failure.
      {1045, u"Access denied for user 'self-signed certificate in certificate chain'", u"on", u"", ""},
  };
  for (const Case& c : cases) {
    // One assertion serves all rows, so the library text in the trace tells which row failed.
    SCOPED_TRACE(platform::Utf16ToUtf8(c.library));
    // Compares the full text, so an empty expectation fails if any explanation is returned.
    EXPECT_EQ(platform::Utf16ToUtf8(ExplainTlsFailure(c.error, c.library, c.mode, c.ca)), c.expected);
  }
}

} // namespace
