// What a connect failure caused by TLS or by the login-method rules means,
// said in words an administrator can act on. Internal to the client layer.
//
// The client library reports certificate problems with the TLS library's
// verification text, which can mislead: a server that sends its CA along with
// its certificate, checked against another CA file, fails with "self-signed
// certificate in certificate chain" although nothing about the server's
// certificate is self-signed; the chain just ends at a CA the file does not
// hold.
#pragma once

#include <string>
#include <string_view>

// The text for a failed connect with client error `error` and library text
// `libraryText`, made with TLS mode `mode` (the "TLS" option as given) and CA
// file `caFile` (empty: the system's store). Empty when the failure is not one
// of TLS or of the login-method rules, or says what happened already: the
// library's text stands then. A certificate failure keeps the library's text
// at its end, in parentheses.
std::u16string ExplainTlsFailure(unsigned int error, std::u16string_view libraryText, std::u16string_view mode,
                                 std::u16string_view caFile);

// The text of a session that connected unencrypted although `mode` asked for TLS.
std::u16string UnencryptedSessionText(std::u16string_view mode);
