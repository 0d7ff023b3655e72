// A plain Connector/C connection doing the row writer's INSERT + COMMIT by
// hand: the yardstick the module's message path is measured against.
//
// It is set up as the client layer sets up the module's connections
// (utf8mb4, autocommit off, automatic reconnection, the same timeouts) and
// binds the same twelve values with the same types to the same statement text.
#pragma once

#include <string>

#include "bench/message/ConnectionFile.h"
#include "bench/message/RowValues.h"

struct st_mysql;
struct st_mysql_stmt;

namespace bench {

enum class StatementUse {
  PrepareOnce,   // prepare on the first row, then execute the same statement
  PreparePerRow, // prepare, execute and close a statement for every row
};

enum class CommitUse {
  Explicit,   // autocommit off, a COMMIT after every INSERT: two round trips a row
  Autocommit, // the server commits each INSERT itself: one round trip a row
};

class CDirectConnection {
public:
  // Throws std::runtime_error with the client's message when the connect fails.
  explicit CDirectConnection(const DbConnection& connection, CommitUse commit = CommitUse::Explicit);
  ~CDirectConnection();
  CDirectConnection(const CDirectConnection&) = delete;
  CDirectConnection& operator=(const CDirectConnection&) = delete;

  // One INSERT of `values`, and a COMMIT unless the server commits it
  // itself. Throws on any client error.
  void InsertRow(const RowValues& values, StatementUse use);

  // Runs a constant statement with no parameters (TRUNCATE, SET ...) and commits.
  void Execute(const char* pszStatement);
  // The single integer a constant query returns.
  long long QueryCount(const char* pszQuery);

private:
  [[noreturn]] void Fail(const char* pszWhat) const;
  [[noreturn]] void FailStatement(st_mysql_stmt* pStatement, const char* pszWhat) const;

  st_mysql* m_pMysql = nullptr;
  st_mysql_stmt* m_pPrepared = nullptr; // the PrepareOnce statement
  CommitUse m_commit;
};

} // namespace bench
