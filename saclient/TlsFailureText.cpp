#include "saclient/TlsFailureText.h"

#include <errmsg.h>

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

bool EndsWith(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Verification texts of the TLS library (both spellings of its versions) that
// mean the chain the server sent does not lead to a CA the client trusts.
constexpr std::u16string_view UNTRUSTED_CHAIN[] = {
    u"self-signed certificate in certificate chain", u"self signed certificate in certificate chain",
    u"unable to get local issuer certificate",       u"unable to get issuer certificate",
    u"unable to verify the first certificate",
};
// ... and that the server's certificate is its own issuer.
constexpr std::u16string_view SELF_SIGNED[] = {u": self-signed certificate", u": self signed certificate"};

// ... that the CA file cannot be read (the system's text for it), or holds no
// certificate.
constexpr std::u16string_view UNREADABLE_FILE[] = {u"No such file or directory", u"Permission denied"};
constexpr std::u16string_view NO_CERTIFICATE_IN_FILE = u"no certificate or crl found";

// The client library's text when the server offers no TLS and TLS is required.
constexpr std::u16string_view SERVER_WITHOUT_TLS = u"SSL is required, but the server does not support it";
// ... and when the certificate does not name the host connected to.
constexpr std::u16string_view WRONG_NAME = u"Validation of SSL server certificate failed";

std::u16string TrustedCas(std::u16string_view caFile) {
  return caFile.empty() ? std::u16string(u"a CA of the system's store") : u"the CA in " + std::u16string(caFile);
}

std::u16string WithLibraryText(std::u16string text, std::u16string_view libraryText) {
  return text + u" (the TLS library said: " + std::u16string(libraryText) + u")";
}

} // namespace

std::u16string ExplainTlsFailure(unsigned int error, std::u16string_view libraryText, std::u16string_view mode,
                                 std::u16string_view caFile) {
  if (error == CR_PLUGIN_NOT_ALLOWED) {
    // The library names the greeting's method here, not the one refused.
    return u"the server asked for a login method that would reveal the password (clear text, a question for it, "
           u"or encryption with a key of the server's choosing), and the session is not encrypted: refused, the "
           u"password was not sent";
  }
  if (error != CR_SSL_CONNECTION_ERROR) return {};
  if (Contains(libraryText, SERVER_WITHOUT_TLS)) {
    return u"the server does not offer TLS, which this connection requires (TLS " + std::u16string(mode) +
           u"): refused before anything of the login was sent";
  }
  if (!caFile.empty()) {
    for (const std::u16string_view unreadable : UNREADABLE_FILE) {
      if (Contains(libraryText, unreadable)) {
        return WithLibraryText(u"the CA file " + std::u16string(caFile) + u" cannot be read", libraryText);
      }
    }
    if (Contains(libraryText, NO_CERTIFICATE_IN_FILE)) {
      return WithLibraryText(u"the CA file " + std::u16string(caFile) + u" holds no certificate (PEM)", libraryText);
    }
  }
  for (const std::u16string_view untrusted : UNTRUSTED_CHAIN) {
    if (Contains(libraryText, untrusted)) {
      return WithLibraryText(u"the server's certificate is not signed by " + TrustedCas(caFile), libraryText);
    }
  }
  for (const std::u16string_view selfSigned : SELF_SIGNED) {
    if (EndsWith(libraryText, selfSigned)) {
      return WithLibraryText(u"the server's certificate is self-signed, not signed by " + TrustedCas(caFile),
                             libraryText);
    }
  }
  if (Contains(libraryText, WRONG_NAME)) {
    return WithLibraryText(u"the server's certificate does not name the host connected to", libraryText);
  }
  return {};
}

std::u16string UnencryptedSessionText(std::u16string_view mode) {
  return u"the session is not encrypted although this connection requires TLS (TLS " + std::u16string(mode) +
         u"): closed before any statement";
}
