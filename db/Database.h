// Connecting the host's connection to the module's database, and running one
// statement as one transaction.
//
// Neither operation lets an exception of the client layer (SAException) leave
// it; results are plain codes. Both work on the connection they are given and
// take no locks: one connection must not be used by two calls at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "saclient/SACommand.h"
#include "saclient/SAConnection.h"

// The value for one '?' placeholder: a text (UTF-16, sent as UTF-8), a signed
// or an unsigned 32-bit integer. A text is a view: it must outlive the call.
using SqlParam = SAParamValue;

// The connection text for database seclog on the servers of `addr`, with
// `port` for each that names no port of its own: "host" gives
// "host:port@seclog", "host:p" and "[v6]:p" keep p, an IPv6 address without
// brackets is put in them ("[fe80::1]:port@seclog"), and a list "a,b:p"
// gets ":port" at its end, which reaches the servers that name none.
std::u16string DbConnectionText(std::u16string_view addr, int32_t port);

// Opens `pConnection` to database seclog through the connection text
// DbConnectionText(addr, port), with `user` and `pass`, with character set
// utf8mb4 and automatic reconnection, and TLS as `tls` ("off", "on" or
// "verify"; null is off) with the CA file `ca` (null or empty: none). An open connection is closed first. Returns 1 when the
// connection is open afterwards, 0 otherwise (null connection, a failed close,
// a refused or failed connect; the connection's last error says why).
int32_t ConnectDb(SAConnection* pConnection, const char16_t* addr, const char16_t* user, const char16_t* pass,
                  int32_t port, const char16_t* tls = nullptr, const char16_t* ca = nullptr);

// Binds `params` to the placeholders of `command`'s statement, in order,
// from 1. Throws SAException as the command's setters do.
void BindParams(SACommand& command, std::span<const SqlParam> params);

// Sets `statement` as `command`'s text and binds `params` to it: the steps of
// ExecuteSql between choosing the command and executing it. Throws
// SAException as the command's setters do.
void SetStatement(SACommand& command, std::u16string_view statement, std::span<const SqlParam> params);

// Runs `statement` with `params` bound to its placeholders in order, on
// `pConnection`, and commits. `pCommand` may be null (a local command is used);
// a command bound to another connection is bound to `pConnection` first.
// Returns 1 on success; -1 when the connection is null or the statement null or
// empty (the connection is then not touched), or when a step fails, after a
// rollback whose own failure is ignored.
int32_t ExecuteSql(SACommand* pCommand, const char16_t* statement, std::span<const SqlParam> params,
                   SAConnection* pConnection);
// The same, for a statement whose length the caller knows.
int32_t ExecuteSql(SACommand* pCommand, std::u16string_view statement, std::span<const SqlParam> params,
                   SAConnection* pConnection);
