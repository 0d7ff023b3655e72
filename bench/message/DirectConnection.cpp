/*
 * Sends rows to MySQL one at a time through the C client's prepared statements and reports a
 * failed insert as an exception. The constructor opens the session; InsertRow obtains a statement,
 * has ExecuteInsert bind and run it, then commits if the session does not do so itself. The
 * session handle and the cached statement are shared by the methods without a lock, so one object
 * serves one thread at a time.
 */
#include "bench/message/DirectConnection.h"

#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "db/SecLogRow.h"
#include "platform/Utf.h"

namespace bench {
namespace {

// Converted once, on the first call; initialisation of a local static is thread-safe, so workers
// with separate connections can share the text.
const std::string& InsertStatement() {
  static const std::string strStatement = platform::Utf16ToUtf8(INSERT_SEC_LOG_STATEMENT);
  return strStatement;
}

constexpr unsigned CONNECT_TIMEOUT_SECONDS = 10;
constexpr unsigned READ_WRITE_TIMEOUT_SECONDS = 30;

// The bind keeps pointers to the text and to nLength, not copies, so both must stay in place until
// the statement has executed.
void BindText(MYSQL_BIND& bind, const std::string& strText, unsigned long& nLength) {
  nLength = strText.size();
  bind.buffer_type = MYSQL_TYPE_STRING;
  bind.buffer = const_cast<char*>(strText.data());
  bind.buffer_length = nLength;
  bind.length = &nLength;
}

// MYSQL_TYPE_LONG makes the client read four bytes at pValue. The flag settles the top bit:
// 0xFFFFFFFF is sent as 4294967295 when unsigned, as -1 otherwise.
void BindInt(MYSQL_BIND& bind, const void* pValue, bool bUnsigned) {
  bind.buffer_type = MYSQL_TYPE_LONG;
  bind.buffer = const_cast<void*>(pValue);
  bind.is_unsigned = bUnsigned;
}

// Binds and executes; the statement is prepared with the insert text.
bool ExecuteInsert(MYSQL_STMT* pStatement, const RowValues& values) {
  MYSQL_BIND binds[12];
  unsigned long lengths[12] = {};
  std::memset(binds, 0, sizeof binds);
  // Each index is the placeholder's position in the statement, so this order must follow the
  // statement's. The integer slots 4, 7, 8 and 10 leave their lengths entry unused.
  BindText(binds[0], values.m_strId, lengths[0]);
  BindText(binds[1], values.m_strMachineID, lengths[1]);
  BindText(binds[2], values.m_strMachineGroupID, lengths[2]);
  BindText(binds[3], values.m_strMachineIP, lengths[3]);
  BindInt(binds[4], &values.m_nIntIP, true);
  BindText(binds[5], values.m_strUserId, lengths[5]);
  BindText(binds[6], values.m_strUserGroupId, lengths[6]);
  BindInt(binds[7], &values.m_nModProject, false);
  BindInt(binds[8], &values.m_nModType, false);
  BindText(binds[9], values.m_strModDetails, lengths[9]);
  BindInt(binds[10], &values.m_nLogGrade, false);
  BindText(binds[11], values.m_strAddTime, lengths[11]);
  return mysql_stmt_bind_param(pStatement, binds) == 0 && mysql_stmt_execute(pStatement) == 0;
}

} // namespace

// The options have to be set before mysql_real_connect, which applies them and runs the init
// command that fixes the session's commit mode.
CDirectConnection::CDirectConnection(const DbConnection& connection, CommitUse commit) : m_commit(commit) {
  m_pMysql = mysql_init(nullptr);
  if (m_pMysql == nullptr) throw std::runtime_error("mysql_init failed");
  mysql_optionsv(m_pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_optionsv(m_pMysql, MYSQL_INIT_COMMAND,
                 commit == CommitUse::Autocommit ? "SET autocommit=1" : "SET autocommit=0");
  mysql_optionsv(m_pMysql, MYSQL_OPT_CONNECT_TIMEOUT, &CONNECT_TIMEOUT_SECONDS);
  mysql_optionsv(m_pMysql, MYSQL_OPT_READ_TIMEOUT, &READ_WRITE_TIMEOUT_SECONDS);
  mysql_optionsv(m_pMysql, MYSQL_OPT_WRITE_TIMEOUT, &READ_WRITE_TIMEOUT_SECONDS);
  // The session the module's client layer makes: the library's own reconnect
  // off (it would poll the socket before every command), and TCP whenever a
  // port is given, so that a host named localhost does not put this loop on
  // the local socket while the module goes through TCP.
  const my_bool bReconnect = 0;
  mysql_optionsv(m_pMysql, MYSQL_OPT_RECONNECT, &bReconnect);
  if (connection.m_nPort != 0) {
    const unsigned nTcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m_pMysql, MYSQL_OPT_PROTOCOL, &nTcp);
  }
  if (mysql_real_connect(m_pMysql, connection.m_strHost.c_str(), connection.m_strUser.c_str(),
                         connection.m_strPassword.c_str(), connection.m_strDatabase.c_str(), connection.m_nPort,
                         nullptr, 0) == nullptr) {
    Fail("connect");
  }
}

CDirectConnection::~CDirectConnection() {
  // Closed first, because closing a statement still uses its connection. It is null if no
  // PrepareOnce insert ever ran.
  if (m_pPrepared != nullptr) mysql_stmt_close(m_pPrepared);
  mysql_close(m_pMysql);
}

void CDirectConnection::InsertRow(const RowValues& values, StatementUse use) {
  const std::string& strStatement = InsertStatement();
  if (use == StatementUse::PrepareOnce) {
    if (m_pPrepared == nullptr) {
      m_pPrepared = mysql_stmt_init(m_pMysql);
      if (m_pPrepared == nullptr) Fail("mysql_stmt_init");
      if (mysql_stmt_prepare(m_pPrepared, strStatement.data(), strStatement.size()) != 0)
        FailStatement(m_pPrepared, "prepare");
    }
    if (!ExecuteInsert(m_pPrepared, values)) FailStatement(m_pPrepared, "execute");
  } else {
    MYSQL_STMT* pStatement = mysql_stmt_init(m_pMysql);
    if (pStatement == nullptr) Fail("mysql_stmt_init");
    const bool bDone = mysql_stmt_prepare(pStatement, strStatement.data(), strStatement.size()) == 0 &&
                       ExecuteInsert(pStatement, values);
    // FailStatement closes this statement before throwing, so the close below runs only on
    // success.
    if (!bDone) FailStatement(pStatement, "prepare or execute");
    mysql_stmt_close(pStatement);
  }
  if (m_commit == CommitUse::Explicit && mysql_commit(m_pMysql) != 0) Fail("commit");
}

void CDirectConnection::Execute(const char* pszStatement) {
  if (mysql_query(m_pMysql, pszStatement) != 0) Fail("statement");
  if (mysql_commit(m_pMysql) != 0) Fail("commit");
}

long long CDirectConnection::QueryCount(const char* pszQuery) {
  if (mysql_query(m_pMysql, pszQuery) != 0) Fail("query");
  MYSQL_RES* pResult = mysql_store_result(m_pMysql);
  if (pResult == nullptr) Fail("store result");
  MYSQL_ROW row = mysql_fetch_row(pResult);
  // A missing row or a NULL value gives -1, which no COUNT(*) can return.
  const long long nValue = row != nullptr && row[0] != nullptr ? std::atoll(row[0]) : -1;
  mysql_free_result(pResult);
  // With autocommit off the SELECT opened a transaction; ending it lets the next count see rows
  // committed since by other connections.
  mysql_commit(m_pMysql);
  return nValue;
}

void CDirectConnection::Fail(const char* pszWhat) const {
  throw std::runtime_error(std::string("Connector/C ") + pszWhat + ": " + mysql_error(m_pMysql));
}

void CDirectConnection::FailStatement(st_mysql_stmt* pStatement, const char* pszWhat) const {
  // The message is copied first, since closing the statement frees the error text. The cached
  // statement is left for the destructor to close.
  const std::string strMessage = std::string("Connector/C ") + pszWhat + ": " + mysql_stmt_error(pStatement);
  if (pStatement != m_pPrepared) mysql_stmt_close(pStatement);
  throw std::runtime_error(strMessage);
}

} // namespace bench
