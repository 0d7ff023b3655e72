#include "saclient/ConnectionState.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/SocketWait.h"
#include "platform/Utf.h"
#include "saclient/ClientLibrary.h"
#include "saclient/ConnectionText.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"
#include "saclient/SessionTls.h"

namespace {

// Timeouts a log path can live with. A login on a working server takes
// milliseconds, and one statement and its commit seldom more than a second;
// a cluster that loses a node holds its commits until it has evicted the node
// (about 5 s by default), which the read timeout outlasts, so that the
// healthy nodes' sessions are not given up while they wait for that.
constexpr unsigned int CONNECT_TIMEOUT_SECONDS = 4;
constexpr unsigned int READ_TIMEOUT_SECONDS = 8;
constexpr unsigned int WRITE_TIMEOUT_SECONDS = 8;
// Runs again after every automatic reconnect, unlike mysql_autocommit(0).
constexpr const char* INIT_COMMAND = "SET autocommit=0";
constexpr const char* DEFAULT_CHARACTER_SET = "utf8mb4";

struct MysqlCloser {
  void operator()(MYSQL* mysql) const { mysql_close(mysql); }
};
struct StatementCloser {
  void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};

SAString FromUtf8(const char* text) { return SAString(platform::Utf8ToUtf16(text ? text : "")); }

SAException LayerError(const SAString& message) { return SAException(SAException::CLIENT_LAYER_ERROR, message); }

SAException ClientError(MYSQL* mysql) {
  return SAException(static_cast<int32_t>(mysql_errno(mysql)), FromUtf8(mysql_error(mysql)));
}

SAException StatementError(MYSQL_STMT* statement) {
  return SAException(static_cast<int32_t>(mysql_stmt_errno(statement)), FromUtf8(mysql_stmt_error(statement)));
}

bool EqualsAsciiNoCase(std::u16string_view text, std::u16string_view lowerAscii) {
  return std::equal(text.begin(), text.end(), lowerAscii.begin(), lowerAscii.end(),
                    [](char16_t unit, char16_t lower) {
                      return (unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit) == lower;
                    });
}

bool IsTrue(std::u16string_view value) { return EqualsAsciiNoCase(value, u"true") || value == u"1"; }
bool IsFalse(std::u16string_view value) { return EqualsAsciiNoCase(value, u"false") || value == u"0"; }

// Errors that mean a kept statement handle is no longer valid and the
// statement was not run: the server does not know the handle (it was prepared
// in a session that has ended), or the client invalidated it when it
// reconnected. Retrying such a statement cannot run it twice.
bool IsStaleStatement(unsigned int error) {
  return error == ER_UNKNOWN_STMT_HANDLER || error == CR_NO_PREPARE_STMT || error == CR_COMMANDS_OUT_OF_SYNC ||
         error == CR_STMT_CLOSED;
}

// Errors of a server that answers but cannot take rows: a cluster node that
// is not ready for clients (it answers every command but a few with
// ER_UNKNOWN_COM_ERROR until it is, also after it lost its quorum), and a
// server running read-only. Such a server refused the statement without
// running it.
bool IsNotReady(unsigned int error) { return error == ER_UNKNOWN_COM_ERROR || error == ER_OPTION_PREVENTS_STATEMENT; }

// Errors after which the session is gone, or useless: the server went away or
// ended it, a read or write timed out, or the server cannot take rows.
bool IsLostSession(unsigned int error) {
  return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST || error == CR_SERVER_LOST_EXTENDED ||
         error == ER_CONNECTION_KILLED || error == ER_SERVER_SHUTDOWN || IsNotReady(error) ||
         error == ER_NET_READ_ERROR || error == ER_NET_READ_INTERRUPTED || error == ER_NET_ERROR_ON_WRITE ||
         error == ER_NET_WRITE_INTERRUPTED;
}

// Set while this thread makes a session: the client library's waits then
// refuse a socket connected to itself.
thread_local bool t_bConnecting = false;
// Set when one of this thread's waits for the server ran out of time; cleared
// before each call into the client library whose failure is judged by it.
thread_local bool t_bWaitTimedOut = false;

int WaitForIo(my_socket socket, my_bool isRead, int timeoutMs) {
  const int ready = platform::WaitForSocket(static_cast<intptr_t>(socket), isRead != 0, timeoutMs, t_bConnecting);
  if (ready == 0) t_bWaitTimedOut = true;
  return ready;
}

void SetClientOption(MYSQL* mysql, mysql_option option, const void* value) {
  if (mysql_optionsv(mysql, option, value) != 0) throw ClientError(mysql);
}

// Binds `values` to the placeholders of `statement` and runs it. Returns false
// when the client or server reports an error (read it from the statement);
// throws SAException when the values do not match the placeholders.
bool RunStatement(MYSQL_STMT* statement, const BoundValues& values) {
  const size_t count = values.Count();
  const unsigned long placeholders = mysql_stmt_param_count(statement);
  if (placeholders != count) {
    throw LayerError(SAString().Format(u"SACommand::Execute: the statement has %lu placeholders, %lu values are set",
                                       placeholders, static_cast<unsigned long>(count)));
  }
  // A statement's binds live on the stack up to STACK_BINDS values; more are
  // rare and take the heap.
  constexpr size_t STACK_BINDS = 16;
  MYSQL_BIND stackBinds[STACK_BINDS];
  unsigned long stackLengths[STACK_BINDS];
  std::vector<MYSQL_BIND> heapBinds;
  std::vector<unsigned long> heapLengths;
  MYSQL_BIND* binds = stackBinds;
  unsigned long* lengths = stackLengths;
  if (count > STACK_BINDS) {
    heapBinds.resize(count);
    heapLengths.resize(count);
    binds = heapBinds.data();
    lengths = heapLengths.data();
  }
  std::memset(binds, 0, count * sizeof(MYSQL_BIND));
  for (size_t i = 0; i < count; ++i) {
    const BoundValue& value = values[i];
    MYSQL_BIND& bind = binds[i];
    // Connector/C only reads input buffers; its field is not const.
    switch (value.kind) {
    case BoundValue::Kind::Unset:
      throw LayerError(SAString().Format(u"SACommand::Execute: parameter %lu has no value",
                                         static_cast<unsigned long>(i + 1)));
    case BoundValue::Kind::Text: {
      const std::string_view text = values.TextOf(value);
      lengths[i] = text.size();
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = const_cast<char*>(text.data());
      bind.buffer_length = text.size();
      bind.length = &lengths[i];
      break;
    }
    case BoundValue::Kind::Int32:
      bind.buffer_type = MYSQL_TYPE_LONG;
      bind.buffer = const_cast<int32_t*>(&value.int32);
      break;
    case BoundValue::Kind::UInt32:
      bind.buffer_type = MYSQL_TYPE_LONG;
      bind.buffer = const_cast<uint32_t*>(&value.uint32);
      bind.is_unsigned = 1;
      break;
    }
  }
  if (count != 0 && mysql_stmt_bind_param(statement, binds)) return false;
  if (mysql_stmt_execute(statement)) return false;
  if (mysql_stmt_field_count(statement) > 0) {
    if (mysql_stmt_store_result(statement)) return false;
    mysql_stmt_free_result(statement);
  }
  return true;
}

} // namespace

CConnectionState::CConnectionState() : m_statementCache(SAConnection::STATEMENT_CACHE_CAPACITY) {}

CConnectionState::~CConnectionState() { Close(); }

std::u16string_view CConnectionState::Option(std::u16string_view name) const {
  const auto found = m_mapOptions.find(name);
  return found == m_mapOptions.end() ? std::u16string_view() : found->second.View();
}

void CConnectionState::Remember(const SAException& error) {
  m_nLastErrorNumber = error.ErrorNumber();
  m_strLastErrorText = error.ErrorMessage();
}

std::string CConnectionState::TlsCipher() const { return SessionCipher(m_pMysql); }

void CConnectionState::Open(std::u16string_view connectionText, const SAString& user, const SAString& password) {
  if (m_bOpen) throw LayerError(u"SAConnection::Connect: the connection is already open");
  RefuseWhilePacing();
  try {
    OpenUnrecorded(connectionText, user, password);
  } catch (const SAException& error) {
    Remember(error);
    throw;
  }
}

void CConnectionState::OpenUnrecorded(std::u16string_view connectionText, const SAString& user,
                                      const SAString& password) {
  std::optional<ConnectionTarget> target = ParseConnectionText(connectionText);
  if (!target) {
    // The client's own number for it: an operator's setting, not a misuse. The
    // text names where to connect, never a secret, so it is shown: a port past
    // 65535 in the settings is then plain to see.
    throw SAException(CR_WRONG_HOST_INFO, u"SAConnection::Connect: the connection text \"" + SAString(connectionText) +
                                              u"\" is not host[:port]@database with ports of 0-65535");
  }

  if (target->servers != m_target.servers) m_passOver.Reset(target->servers.size());
  m_target = std::move(*target);
  const std::u16string_view characterSet = Option(u"CharacterSet");
  m_strCharacterSet = characterSet.empty() ? DEFAULT_CHARACTER_SET : platform::Utf16ToUtf8(characterSet);
  m_bReconnect = IsTrue(Option(u"MYSQL_OPT_RECONNECT"));
  m_strTlsMode = Option(u"TLS");
  m_strTlsCa = Option(u"TLSCA");
  m_bCacheStatements = !IsFalse(Option(u"PreparedStatementCache"));
  m_strUser = user.ToUtf8();
  m_strSecret = password.ToUtf8();
  try {
    MakeSession();
  } catch (...) {
    std::fill(m_strSecret.begin(), m_strSecret.end(), '\0');
    throw;
  }
  m_bOpen = true;
  m_bPendingWork = false;
}

void CConnectionState::RefuseWhilePacing() const {
  if (!m_pacing.MayTry(CConnectPacing::Clock::now())) {
    throw SAException(CR_CONNECTION_ERROR,
                      u"SAConnection: the last connection attempt failed; waiting before the next");
  }
}

namespace {

// A handle for `server` with the options read at Open.
std::unique_ptr<MYSQL, MysqlCloser> NewHandle(const ServerAddress& server, const std::string& characterSet,
                                              std::u16string_view tlsMode, std::u16string_view tlsCa) {
  // The client library's own reconnect stays off: it would retry inside every
  // failed statement, unpaced, and only ever on the server that was lost.
  const my_bool noReconnect = 0;
  const unsigned int localInfile = 0;
  std::unique_ptr<MYSQL, MysqlCloser> mysql(mysql_init(nullptr));
  if (!mysql) throw SAException(CR_OUT_OF_MEMORY, u"SAConnection::Connect: out of memory");
  SetClientOption(mysql.get(), MYSQL_SET_CHARSET_NAME, characterSet.c_str());
  SetClientOption(mysql.get(), MYSQL_OPT_RECONNECT, &noReconnect);
  SetClientOption(mysql.get(), MYSQL_INIT_COMMAND, INIT_COMMAND);
  SetClientOption(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &CONNECT_TIMEOUT_SECONDS);
  SetClientOption(mysql.get(), MYSQL_OPT_READ_TIMEOUT, &READ_TIMEOUT_SECONDS);
  SetClientOption(mysql.get(), MYSQL_OPT_WRITE_TIMEOUT, &WRITE_TIMEOUT_SECONDS);
  SetClientOption(mysql.get(), MYSQL_OPT_LOCAL_INFILE, &localInfile);
  SetClientOption(mysql.get(), MARIADB_OPT_IO_WAIT, reinterpret_cast<const void*>(&WaitForIo));
  if (server.port != 0) {
    // A host named localhost would otherwise mean the local socket, and the
    // port would be ignored.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    SetClientOption(mysql.get(), MYSQL_OPT_PROTOCOL, &tcp);
  }
  ApplyTlsOptions(mysql.get(), tlsMode, tlsCa);
  return mysql;
}

} // namespace

void CConnectionState::MakeSession() {
  RefuseWhilePacing();
  EnsureClientLibrary();
  std::optional<SAException> lastError;
  const CConnectPacing::Clock::time_point walkStarted = CConnectPacing::Clock::now();
  for (size_t index = 0; index < m_target.servers.size(); ++index) {
    if (m_passOver.IsPassedOver(index, walkStarted)) continue;
    const ServerAddress& server = m_target.servers[index];
    std::unique_ptr<MYSQL, MysqlCloser> mysql = NewHandle(server, m_strCharacterSet, m_strTlsMode, m_strTlsCa);
    t_bConnecting = true;
    t_bWaitTimedOut = false;
    const bool connected =
        mysql_real_connect(mysql.get(), server.host.empty() ? nullptr : server.host.c_str(), m_strUser.c_str(),
                           m_strSecret.c_str(), m_target.database.empty() ? nullptr : m_target.database.c_str(),
                           server.port, nullptr, 0) != nullptr;
    t_bConnecting = false;
    if (connected && IsEncryptedAsAsked(mysql.get(), m_strTlsMode)) {
      // Not yet a success for the pacing: a server that logs clients in but
      // cannot take their rows would reset it with every login.
      m_pMysql = mysql.release();
      m_nSessionServer = index;
      m_bSessionProven = false;
      return;
    }
    lastError =
        connected ? UnencryptedSessionError(m_strTlsMode) : ConnectFailure(mysql.get(), m_strTlsMode, m_strTlsCa);
    if (!connected && (t_bWaitTimedOut || IsNotReady(mysql_errno(mysql.get())))) PassOver(index, *lastError);
  }
  m_pacing.Failed(CConnectPacing::Clock::now());
  // Every server passed over: the reason the last of them was.
  throw lastError ? *lastError : SAException(m_nPassOverErrorNumber, m_strPassOverErrorText);
}

void CConnectionState::PassOver(size_t server, const SAException& reason) {
  m_passOver.Failed(server, CServerPassOver::Clock::now());
  m_nPassOverErrorNumber = reason.ErrorNumber();
  m_strPassOverErrorText = reason.ErrorMessage();
}

void CConnectionState::ProveSession() {
  if (m_bSessionProven) return;
  m_bSessionProven = true;
  m_pacing.Succeeded();
  m_passOver.Stored(m_nSessionServer);
}

void CConnectionState::DropSession() {
  if (!m_pMysql) return;
  // Closing a kept statement talks to the server, and the library's reconnect
  // is off, so a lost session closes at once.
  m_statementCache.Clear();
  mysql_close(m_pMysql);
  m_pMysql = nullptr;
}

bool CConnectionState::LoseSessionOn(unsigned int error, const SAString& message) {
  if (m_pMysql && (t_bWaitTimedOut || IsNotReady(error))) {
    PassOver(m_nSessionServer, SAException(static_cast<int32_t>(error), message));
  }
  if (!m_bReconnect || !IsLostSession(error)) return false;
  DropSession();
  return true;
}

void CConnectionState::Close() {
  DropSession();
  m_bOpen = false;
  m_bPendingWork = false;
  std::fill(m_strSecret.begin(), m_strSecret.end(), '\0');
}

void CConnectionState::RequireOpen(const char16_t* operation) const {
  if (!m_bOpen) throw LayerError(SAString().Format(u"%s: the connection is not open", operation));
}

// Without a session there is nothing to end: the work of a lost session was
// reported lost when the loss was found.
void CConnectionState::Commit() {
  RequireOpen(u"SAConnection::Commit");
  if (!m_pMysql) return;
  t_bWaitTimedOut = false;
  if (mysql_commit(m_pMysql)) {
    const SAException error = ClientError(m_pMysql);
    Remember(error);
    m_bPendingWork = false;
    LoseSessionOn(mysql_errno(m_pMysql), error.ErrorMessage());
    throw error;
  }
  m_bPendingWork = false;
  ProveSession();
}

void CConnectionState::Rollback() {
  RequireOpen(u"SAConnection::Rollback");
  m_bPendingWork = false;
  if (!m_pMysql) return;
  t_bWaitTimedOut = false;
  if (mysql_rollback(m_pMysql)) {
    const SAException error = ClientError(m_pMysql);
    Remember(error);
    LoseSessionOn(mysql_errno(m_pMysql), error.ErrorMessage());
    throw error;
  }
}

MYSQL_STMT* CConnectionState::Prepare(std::u16string_view statement) {
  std::unique_ptr<MYSQL_STMT, StatementCloser> prepared(mysql_stmt_init(m_pMysql));
  if (!prepared) throw ClientError(m_pMysql);
  const std::string text = platform::Utf16ToUtf8(statement);
  if (mysql_stmt_prepare(prepared.get(), text.data(), text.size())) throw StatementError(prepared.get());
  return prepared.release();
}

bool CConnectionState::TryExecute(std::u16string_view statement, const BoundValues& values, unsigned int& error,
                                  SAString& message) {
  t_bWaitTimedOut = false;
  const auto failed = [&](MYSQL_STMT* prepared) {
    error = mysql_stmt_errno(prepared);
    message = FromUtf8(mysql_stmt_error(prepared));
    return false;
  };
  const auto prepare = [&]() -> MYSQL_STMT* {
    try {
      return Prepare(statement);
    } catch (const SAException& prepareError) {
      error = static_cast<unsigned int>(prepareError.ErrorNumber());
      message = prepareError.ErrorMessage();
      return nullptr;
    }
  };
  if (!m_bCacheStatements) {
    MYSQL_STMT* const fresh = prepare();
    if (!fresh) return false;
    const std::unique_ptr<MYSQL_STMT, StatementCloser> prepared(fresh);
    return RunStatement(prepared.get(), values) || failed(prepared.get());
  }

  MYSQL_STMT* prepared = m_statementCache.Find(statement);
  const bool wasKept = prepared != nullptr;
  if (!prepared) {
    prepared = prepare();
    if (!prepared) return false;
    m_statementCache.Insert(statement, prepared);
  }
  bool done = RunStatement(prepared, values);
  if (!done && wasKept && IsStaleStatement(mysql_stmt_errno(prepared))) {
    m_statementCache.Erase(statement);
    prepared = prepare();
    if (!prepared) return false;
    m_statementCache.Insert(statement, prepared);
    done = RunStatement(prepared, values);
  }
  return done || failed(prepared);
}

void CConnectionState::Execute(std::u16string_view statement, const BoundValues& values) {
  RequireOpen(u"SACommand::Execute");
  if (!m_pMysql) RefuseWhilePacing();
  try {
    ExecuteUnrecorded(statement, values);
  } catch (const SAException& error) {
    Remember(error);
    throw;
  }
}

void CConnectionState::ExecuteUnrecorded(std::u16string_view statement, const BoundValues& values) {
  if (!m_pMysql) MakeSession();
  unsigned int error = 0;
  SAString message;
  if (TryExecute(statement, values, error, message)) {
    m_bPendingWork = true;
    ProveSession();
    return;
  }
  // A statement that finds its session gone runs once more in a new one when
  // nothing else was pending there: its own work, if any reached the server,
  // was rolled back with the session.
  const bool hadPendingWork = m_bPendingWork;
  if (LoseSessionOn(error, message) && !hadPendingWork) {
    MakeSession();
    if (TryExecute(statement, values, error, message)) {
      m_bPendingWork = true;
      ProveSession();
      return;
    }
    LoseSessionOn(error, message);
  }
  if (!m_pMysql) m_bPendingWork = false;
  throw SAException(static_cast<int32_t>(error), message);
}
