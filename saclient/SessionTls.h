// The TLS of a Connector/C session and the login methods it answers: the
// options set on a handle before it connects, the check of the session it
// made, and the failure of a connect. Internal to the client layer.
//
// `mode` is the "TLS" option, `caFile` the "TLSCA" option (see SAConnection.h).
//   off (or empty): no TLS. The session answers only login methods that prove
//       the password without handing it over (mysql_native_password,
//       client_ed25519); a server that asks for another (the clear-text method,
//       PAM's question for the password, the methods that encrypt it with a key
//       the server sends) is refused before the password leaves the process.
//   on: TLS is set up before anything of the login is sent, or the connect
//       fails; the certificate is not checked, so an impostor that can speak
//       TLS still sees the login. Every login method is answered.
//   verify: as on, and the certificate must be signed by the CA of `caFile`
//       (the system's store when empty) and name the host connected to.
//
// What Connector/C 3.3 does by itself, and why it is not enough: its TLS
// options (MYSQL_OPT_SSL_ENFORCE included) only ask for TLS when the server
// offers it, and a server that offers none is refused only when certificate
// checks or fingerprints are on; MYSQL_ENABLE_CLEARTEXT_PLUGIN is accepted and
// ignored, the clear-text method is loaded whenever a server names it; and the
// methods that encrypt the password with the server's key take an asked-for
// TLS as done even when the server offered none.
#pragma once

#include <string>
#include <string_view>

class SAException;
struct st_mysql;

// Sets the options on `mysql`, before mysql_real_connect. Throws SAException
// for a mode that is none of off, on, verify (any case) or when the library
// refuses an option.
void ApplyTlsOptions(st_mysql* mysql, std::u16string_view mode, std::u16string_view caFile);

// For a session mysql_real_connect made: false when TLS was asked for and the
// session is not encrypted. The rules above refuse such a server before the
// login; this holds the session back if they ever did not.
bool IsEncryptedAsAsked(st_mysql* mysql, std::u16string_view mode);

// The cipher of the session on `mysql` (null: none) as the server's
// Ssl_cipher shows it; empty when the session is not encrypted. The client
// library's name for it when it has one; otherwise (the Windows build's names
// only some suites) the server is asked, and "unnamed" stands when it does not
// answer.
std::string SessionCipher(st_mysql* mysql);

// The SAException of a session made unencrypted although `mode` asked for TLS.
SAException UnencryptedSessionError(std::u16string_view mode);

// The SAException of a failed mysql_real_connect on `mysql`, with what the
// failure means when TLS or the login-method rules caused it.
SAException ConnectFailure(st_mysql* mysql, std::u16string_view mode, std::u16string_view caFile);
