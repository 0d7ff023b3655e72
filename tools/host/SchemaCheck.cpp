/*
 * Asks the MySQL server's catalogue which columns the log table has, and compares such a list with
 * the columns the module writes. ListSecLogColumns connects with the given settings, runs one
 * prepared query and fetches a name per row; a failure on the way comes back as text in the result
 * instead of an exception. MissingSecLogColumns needs no connection and works on any list of
 * names.
 */
#include "tools/host/SchemaCheck.h"

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "module/FixedText.h"
#include "platform/Utf.h"

namespace {

constexpr unsigned kConnectTimeoutSeconds = 10;
constexpr unsigned kReadTimeoutSeconds = 30;
constexpr char kColumnsQuery[] =
    "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
    "ORDER BY ORDINAL_POSITION";
constexpr char kSchema[] = "seclog";
constexpr char kTable[] = "SecLog011103";

struct MysqlCloser {
  void operator()(MYSQL* pMysql) const { mysql_close(pMysql); }
};
struct StatementCloser {
  void operator()(MYSQL_STMT* pStatement) const { mysql_stmt_close(pStatement); }
};

std::string ClientError(MYSQL* pMysql) {
  return std::string(mysql_error(pMysql)) + " (error " + std::to_string(mysql_errno(pMysql)) + ")";
}

std::string StatementError(MYSQL_STMT* pStatement) {
  return std::string(mysql_stmt_error(pStatement)) + " (error " + std::to_string(mysql_stmt_errno(pStatement)) + ")";
}

// The bind keeps the pointer and not the text, so the text must outlive the execution; the callers
// pass constants. The client only reads a parameter's buffer, which is why the const can be cast
// away.
MYSQL_BIND TextParameter(const char* text) {
  MYSQL_BIND bind{};
  bind.buffer_type = MYSQL_TYPE_STRING;
  bind.buffer = const_cast<char*>(text);
  bind.buffer_length = std::strlen(text);
  return bind;
}

} // namespace

TableColumns ListSecLogColumns(const DbSettings& settings) {
  TableColumns result;
  // Declared before the statement, so the statement is closed first and the connection after it.
  const std::unique_ptr<MYSQL, MysqlCloser> mysql(mysql_init(nullptr));
  if (!mysql) {
    result.error = "the client library could not be initialised";
    return result;
  }
  // mysql_options takes the address of a value, so the constants are copied into variables.
  const unsigned connectTimeout = kConnectTimeoutSeconds;
  const unsigned readTimeout = kReadTimeoutSeconds;
  mysql_options(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  mysql_options(mysql.get(), MYSQL_OPT_READ_TIMEOUT, &readTimeout);
  mysql_options(mysql.get(), MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);
  mysql_options(mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const std::string host = platform::Utf16ToUtf8(SlotText(settings.addr));
  const std::string user = platform::Utf16ToUtf8(SlotText(settings.user));
  const std::string pass = platform::Utf16ToUtf8(SlotText(settings.pass));
  // A negative port becomes 0, which the client takes as its default port.
  const unsigned port = settings.port < 0 ? 0u : static_cast<unsigned>(settings.port);
  if (!mysql_real_connect(mysql.get(), host.c_str(), user.c_str(), pass.c_str(), nullptr, port, nullptr, 0)) {
    result.error = ClientError(mysql.get());
    return result;
  }

  const std::unique_ptr<MYSQL_STMT, StatementCloser> statement(mysql_stmt_init(mysql.get()));
  if (!statement) {
    result.error = ClientError(mysql.get());
    return result;
  }
  MYSQL_BIND parameters[2] = {TextParameter(kSchema), TextParameter(kTable)};
  char name[256];
  unsigned long nameLength = 0;
  MYSQL_BIND column{};
  column.buffer_type = MYSQL_TYPE_STRING;
  column.buffer = name;
  column.buffer_length = sizeof name;
  column.length = &nameLength;
  // The chain stops at the first step that fails, so the statement's error belongs to that step.
  // The length leaves out the literal's closing zero.
  if (mysql_stmt_prepare(statement.get(), kColumnsQuery, sizeof kColumnsQuery - 1) != 0 ||
      mysql_stmt_bind_param(statement.get(), parameters) != 0 || mysql_stmt_execute(statement.get()) != 0 ||
      mysql_stmt_bind_result(statement.get(), &column) != 0) {
    result.error = StatementError(statement.get());
    return result;
  }
  int status;
  // For a truncated name nameLength holds the full length, which can exceed the buffer, so the
  // copy is capped at 256 bytes.
  while ((status = mysql_stmt_fetch(statement.get())) == 0 || status == MYSQL_DATA_TRUNCATED) {
    result.columns.emplace_back(name, std::min<size_t>(nameLength, sizeof name));
  }
  if (status != MYSQL_NO_DATA) {
    result.error = StatementError(statement.get());
    // Drops the names read so far, so a partial list is not mistaken for the whole table.
    result.columns.clear();
    return result;
  }
  result.bListed = true;
  return result;
}

// An empty list, as for a table that does not exist, gives back all twelve names.
std::vector<std::string> MissingSecLogColumns(const std::vector<std::string>& columns) {
  std::vector<std::string> missing;
  for (std::string_view expected : kSecLogColumns) {
    if (std::find(columns.begin(), columns.end(), expected) == columns.end()) missing.emplace_back(expected);
  }
  return missing;
}
