// SAConnection: one connection to a MySQL-protocol server (MySQL, MariaDB).
//
// Connection text: "host[:port]@database", e.g. "127.0.0.1:3306@seclog"; port
// 0 or no port means the client's default (3306). A port other than 0 always
// means TCP to that port, whatever the host's name; "localhost" without one
// means the local socket, as with every MySQL client.
//
// After Connect, autocommit is off: every change waits for Commit or Rollback.
// This is set through the client's init command, which the client runs again
// whenever it reconnects by itself, so it holds across automatic reconnects.
// Timeouts: 4 s to connect (the TCP connection, the greeting and the login),
// 8 s for each read and write, so an unreachable or frozen server cannot hold
// a thread for long.
//
// Options, set with setOption before Connect and applied by it:
//   "CharacterSet"          the connection's character set; utf8mb4 when unset.
//                           Texts are always sent as UTF-8, so anything but
//                           utf8mb4 (or utf8, its three-byte subset) garbles them.
//   "MYSQL_OPT_RECONNECT"   "true" or "1": make a new session by itself when the
//                           server went away, ended the session, stopped
//                           answering (a read or write timeout) or, on a cluster,
//                           is not ready for clients. A statement that finds the
//                           session lost runs once more in a new one when nothing
//                           else was pending; a session lost inside an open
//                           transaction is not silently replaced: that command
//                           fails (the transaction's work is gone), the next
//                           statement reconnects, and a Commit or Rollback
//                           without a session has nothing to end.
//   "PreparedStatementCache" "false" or "0": prepare every statement anew on
//                           each execution instead of keeping it prepared.
//   "TLS"                   "off" (or unset): no encryption, and only login
//                           methods that do not hand over the password are
//                           answered (mysql_native_password, client_ed25519);
//                           a server asking for another (clear text, PAM's
//                           question, an RSA key of its own) is refused before
//                           the password is sent. "on": the session is
//                           encrypted before anything of the login is sent, or
//                           Connect fails; the certificate is not checked.
//                           "verify": as "on", and Connect fails unless the
//                           server's certificate is signed by the CA of "TLSCA"
//                           (the system's store without one) and names the host
//                           connected to. Another value makes Connect fail.
//                           Failures say what happened: a server without TLS,
//                           a certificate the CA did not sign, a wrong name, a
//                           refused login method (saclient/SessionTls.h).
//   "TLSCA"                 a CA certificate file (PEM) for "verify".
// Other names are kept and ignored.
//
// Servers: the connection text may list several, "host[:port],host[:port]@db".
// Every session, the first and each made again after a loss, goes to the first
// server of the list that answers and is not passed over, tried in order from
// the start. A server that answered a statement with "not ready" (1047) or
// "read-only" (1290), or let a connect, read or write time out, is passed over
// by the connection's walks for 5 s, doubling while it keeps failing so, up to
// 30 s; a statement that succeeds on it ends that. A statement refused so runs
// once more on the next server when nothing else was pending.
//
// Paced attempts: after an attempt to make a session failed (on every server
// of the list, or every server was passed over), the next one waits 100 ms,
// doubling with each further failure up to 2 s, until a statement succeeds in
// a session (a login alone does not count); Connect and statements that would
// need a session meanwhile fail at once. A socket that the kernel connected to itself (no server listened
// on a port in its range for outgoing ports) is refused and closed at once.
//
// Prepared statements are kept per connection, keyed by statement text (at most
// STATEMENT_CACHE_CAPACITY, least recently used dropped first). A kept statement
// that the server no longer knows (after a reconnect) is prepared again and
// executed once more; that is the only retry the layer makes.
//
// Not thread-safe: one connection serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "saclient/Export.h"
#include "saclient/SAString.h"

// The database client to connect through; only MySQL is supported.
enum SAClient_t {
  SA_Client_NotSpecified = 0,
  SA_MySQL_Client = 9,
};

class SAConnection;
// Called once after the connection opened, before Connect returns. An exception
// it throws closes the connection again and leaves Connect.
using SAConnectionHandler_t = void (*)(SAConnection& connection);

class CConnectionState;

class QV_SACLIENT_API SAConnection {
public:
  static constexpr size_t STATEMENT_CACHE_CAPACITY = 32;

  SAConnection();
  ~SAConnection(); // closes the connection; an open transaction is rolled back by the server
  SAConnection(const SAConnection&) = delete;
  SAConnection& operator=(const SAConnection&) = delete;

  bool isConnected() const;
  // Connected, but the server session was lost (the server went away or is
  // not ready) and no new one is made yet; the next statement tries to.
  bool isLost() const;

  // Opens the connection. Throws SAException when it is already open, when the
  // client is not SA_MySQL_Client (SA_Client_NotSpecified is taken as MySQL),
  // when the connection text is malformed (error 2009, the client's "wrong
  // host info"), or when the server refuses or cannot be reached; the
  // connection is closed afterwards in every failure.
  void Connect(const SAString& connectionText, const SAString& user, const SAString& password,
               SAClient_t client = SA_Client_NotSpecified, SAConnectionHandler_t handler = nullptr);

  // Closes the connection (nothing happens when it is closed). Uncommitted
  // changes are dropped by the server.
  void Disconnect();

  // The value text of option `name`, created empty on first use, for assignment.
  SAString& setOption(const SAString& name);
  // The value of option `name`, empty when never set.
  SAString Option(const SAString& name) const;

  // End the current transaction. Throw SAException on failure or when closed.
  void Commit();
  void Rollback();

  // The error number and message of the last SAException that Connect, Commit,
  // Rollback or an SACommand's Execute threw for this connection; 0 and empty
  // before the first. A call refused only for the connection's state (closed,
  // already open for Connect, or waiting out the pace of connection attempts)
  // leaves them unchanged, so a rollback after a failed connect keeps the
  // connect's reason. Never holds a password.
  int32_t LastErrorNumber() const;
  SAString LastErrorText() const;

  // The cipher of the open session (as the server's Ssl_cipher shows it);
  // empty when the session is not encrypted or the connection is closed. Asks
  // the server when the client library does not name the cipher.
  SAString TlsCipher() const;

private:
  friend class SACommand;
  std::unique_ptr<CConnectionState> m_pState;
};
