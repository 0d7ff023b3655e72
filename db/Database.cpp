#include "db/Database.h"

#include <algorithm>

#include "db/FailureReason.h"
#include "saclient/SAException.h"
#include "saclient/SAString.h"

namespace {

constexpr const char16_t* DATABASE_NAME = u"seclog";

// Rollback can throw as well, on a lost connection for example. The callers are already handling
// an exception and must still reach their return.
void RollbackIgnoringErrors(SAConnection& connection) {
  try {
    connection.Rollback();
  } catch (const SAException&) {
  }
}

// ExecuteSql's steps on the command it chose.
int32_t ExecuteOn(SACommand& command, std::u16string_view statement, std::span<const SqlParam> params,
                  SAConnection& connection) {
  try {
    if (command.Connection() != &connection) command.setConnection(&connection);
    SetStatement(command, statement, params);
    command.Execute();
    // Inside the try, so a failed commit is also rolled back and reported as -1.
    connection.Commit();
  } catch (const SAException&) {
    RollbackIgnoringErrors(connection);
    return -1;
  }
  return 1;
}

} // namespace

void BindParams(SACommand& command, std::span<const SqlParam> params) {
  command.SetParams(params);
}

void SetStatement(SACommand& command, std::u16string_view statement, std::span<const SqlParam> params) {
  command.setCommandText(statement, SA_CmdUnknown);
  BindParams(command, params);
}

std::u16string DbConnectionText(std::u16string_view addr, int32_t port) {
  SAString portText;
  portText.Format(u"%d", port);
  const size_t colons = static_cast<size_t>(std::count(addr.begin(), addr.end(), u':'));
  const bool list = addr.find(u',') != std::u16string_view::npos;
  const bool bracketed = !addr.empty() && addr.front() == u'[';
  std::u16string text;
  if (!list && !bracketed && colons > 1) {
    text = u"[" + std::u16string(addr) + u"]:" + std::u16string(portText.View());
  } else if (!list && (bracketed ? addr.find(u"]:") != std::u16string_view::npos : colons == 1)) {
    text = addr;
  } else {
    text = std::u16string(addr) + u":" + std::u16string(portText.View());
  }
  return text + u"@" + DATABASE_NAME;
}

int32_t ConnectDb(SAConnection* pConnection, const char16_t* addr, const char16_t* user, const char16_t* pass,
                  int32_t port, const char16_t* tls, const char16_t* ca) {
  if (!pConnection) return 0;
  if (pConnection->isConnected()) {
    try {
      pConnection->Disconnect();
    } catch (const SAException&) {
      return 0;
    }
  }

  const SAString connectionText(DbConnectionText(addr ? std::u16string_view(addr) : std::u16string_view(), port));

  try {
    // utf8mb4, not MySQL's three-byte "utf8": with that, a text holding one
    // character outside the Basic Multilingual Plane makes the server reject
    // the whole row.
    pConnection->setOption(u"CharacterSet") = u"utf8mb4";
    pConnection->setOption(u"MYSQL_OPT_RECONNECT") = u"true";
    pConnection->setOption(u"TLS") = tls ? tls : u"";
    pConnection->setOption(u"TLSCA") = ca ? ca : u"";
    pConnection->Connect(connectionText, SAString(user), SAString(pass), SA_MySQL_Client, nullptr);
  } catch (const SAException&) {
    RollbackIgnoringErrors(*pConnection);
    return 0;
  }
  if (!pConnection->isConnected()) return 0;
  NoteConnected();
  return 1;
}

int32_t ExecuteSql(SACommand* pCommand, const char16_t* statement, std::span<const SqlParam> params,
                   SAConnection* pConnection) {
  // Checked before the view is built, since a u16string_view made from a null pointer is undefined
  // behaviour.
  if (!statement) return -1;
  return ExecuteSql(pCommand, std::u16string_view(statement), params, pConnection);
}

int32_t ExecuteSql(SACommand* pCommand, std::u16string_view statement, std::span<const SqlParam> params,
                   SAConnection* pConnection) {
  if (!pConnection || statement.empty()) return -1;
  if (!pCommand) {
    // Made only when no command is given: the row writer always brings one.
    // Not a std::optional, which would clear the command's whole inline
    // storage on every call.
    SACommand localCommand(pConnection);
    return ExecuteOn(localCommand, statement, params, *pConnection);
  }
  return ExecuteOn(*pCommand, statement, params, *pConnection);
}
