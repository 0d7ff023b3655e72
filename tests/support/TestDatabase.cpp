#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/Utf.h"

namespace testdb {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error("test database: " + message); }

[[noreturn]] void FailWith(MYSQL* mysql, const std::string& what) {
  Fail(what + ": " + std::to_string(mysql_errno(mysql)) + " " + mysql_error(mysql));
}

// Errors of a prepared statement are kept on its own handle, so calls that take a statement must
// report through this overload, not the one for the connection.
[[noreturn]] void FailWith(MYSQL_STMT* statement, const std::string& sql) {
  Fail("'" + sql + "': " + std::to_string(mysql_stmt_errno(statement)) + " " + mysql_stmt_error(statement));
}

// A table name cannot be a bound parameter and is pasted between backticks, so it is limited to
// ASCII letters, digits and underscores. An empty text passes.
void RequirePlainName(const std::string& name) {
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) Fail("table name '" + name + "' is not plain");
  }
}

// Closes the statement on every way out of Query. On an error the message is already built when
// unwinding gets here.
struct StatementCloser {
  void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};

// Runs scripts/db with `arguments`, without a shell; throws unless it exits 0.
void RunDbScript(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string script = QUARVELIN_DB_SCRIPT;
  argv.push_back(script.data());
  // execv wants writable char pointers. They point into `script` and `copies`, which must not
  // change from here on. Everything is built before fork, because allocating in the child of a
  // process with several threads can deadlock.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffered output inherited
    // from the test, and 127 makes the parent throw.
    _exit(127);
  }
  int status = 0;
  // Waits again when a signal interrupts the call.
  while (waitpid(child, &status, 0) < 0) {
  }
  // A script ended by a signal counts as failed too. The message uses the first argument, so
  // `arguments` must not be empty.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("scripts/db " + arguments.front() + " failed");
}

} // namespace

TestDbSettings ReadSettingsFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) Fail("cannot read " + path);
  TestDbSettings settings;
  std::string line;
  while (std::getline(file, line)) {
    // Splits at the first '=', so "password=a=b" gives the value "a=b". Lines without '=' and
    // unknown keys are skipped, and a repeated key takes its last value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "host") settings.host = value;
    else if (key == "port") settings.port = std::stoi(value);
    else if (key == "user") settings.user = value;
    else if (key == "password") settings.password = value;
    else if (key == "socket") settings.socket = value;
    else if (key == "database") settings.database = value;
    else if (key == "ca") settings.ca = value;
    else if (key == "other_ca") settings.otherCa = value;
  }
  // The other keys may be missing.
  if (settings.host.empty() || settings.port == 0 || settings.user.empty()) Fail(path + " is incomplete");
  return settings;
}

const TestDbSettings& FixtureSettings() {
  // Read once per process; later changes to the variable have no effect. When the lambda throws,
  // the static stays uninitialised and the next call tries again.
  static const TestDbSettings settings = [] {
    const char* path = std::getenv("QUARVELIN_TEST_DB");
    if (!path || !*path) {
      Fail("QUARVELIN_TEST_DB is not set. Run the db tests through ctest, or start a server with "
           "'scripts/db start DIR 0' and set QUARVELIN_TEST_DB=DIR/connection");
    }
    return ReadSettingsFile(path);
  }();
  return settings;
}

std::u16string Utf16(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

std::u16string ConnectionText(const TestDbSettings& settings) {
  return Utf16(settings.host + ":" + std::to_string(settings.port) + "@" + settings.database);
}

// The SELECT is evaluated in the session that executes the statement, so the row describes that
// session. The columns are those of ResetProbeTable, and Seq numbers itself.
std::string RecordSessionSql(const std::string& table) {
  return "INSERT INTO `" + table +
         "` (ConnectionId, Autocommit, CharsetClient, CharsetConnection, CharsetResults) "
         "SELECT CONNECTION_ID(), @@autocommit, @@character_set_client, @@character_set_connection, "
         "@@character_set_results";
}

CRawConnection::CRawConnection(const TestDbSettings& settings) : m_pMysql(mysql_init(nullptr)) {
  if (!m_pMysql) Fail("mysql_init failed");
  // Options take effect only when set before the connect.
  mysql_optionsv(m_pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(m_pMysql, settings.host.c_str(), settings.user.c_str(), settings.password.c_str(),
                          settings.database.c_str(), static_cast<unsigned>(settings.port), nullptr, 0)) {
    // The text is copied before mysql_close frees the handle it comes from. The close is needed
    // here because the destructor does not run for a constructor that throws.
    const std::string error = std::to_string(mysql_errno(m_pMysql)) + " " + mysql_error(m_pMysql);
    mysql_close(m_pMysql);
    Fail("connect: " + error);
  }
}

CRawConnection::~CRawConnection() { mysql_close(m_pMysql); }

std::vector<Row> CRawConnection::Query(const std::string& sql, const std::vector<std::string>& params) {
  std::unique_ptr<MYSQL_STMT, StatementCloser> statement(mysql_stmt_init(m_pMysql));
  if (!statement) FailWith(m_pMysql, "mysql_stmt_init");
  MYSQL_STMT* stmt = statement.get();
  if (mysql_stmt_prepare(stmt, sql.data(), sql.size())) FailWith(stmt, sql);
  // Checked before binding, since the client library reads as many binds as the statement has
  // parameters and would run past a shorter array.
  if (mysql_stmt_param_count(stmt) != params.size()) Fail("'" + sql + "': wrong number of parameters");

  std::vector<MYSQL_BIND> binds(params.size());
  std::vector<unsigned long> lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    // The binds hold only pointers, so `lengths` and `params` must stay unchanged until the
    // execute. Parameters are sent as text, and the server converts them where a number is wanted.
    lengths[i] = params[i].size();
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = const_cast<char*>(params[i].data());
    binds[i].buffer_length = params[i].size();
    binds[i].length = &lengths[i];
  }
  if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data())) FailWith(stmt, sql);
  if (mysql_stmt_execute(stmt)) FailWith(stmt, sql);

  std::vector<Row> rows;
  const unsigned int columns = mysql_stmt_field_count(stmt);
  // Statements without a result set, such as INSERT or DROP, end here with no rows.
  if (columns == 0) return rows;
  if (mysql_stmt_store_result(stmt)) FailWith(stmt, sql);

  // Fetch with empty buffers to learn each value's length, then read the
  // values column by column into buffers of that size.
  std::vector<MYSQL_BIND> results(columns);
  std::vector<unsigned long> sizes(columns);
  std::vector<my_bool> nulls(columns);
  for (unsigned int c = 0; c < columns; ++c) {
    results[c].buffer_type = MYSQL_TYPE_STRING;
    results[c].length = &sizes[c];
    results[c].is_null = &nulls[c];
  }
  if (mysql_stmt_bind_result(stmt, results.data())) FailWith(stmt, sql);
  for (;;) {
    const int fetched = mysql_stmt_fetch(stmt);
    if (fetched == MYSQL_NO_DATA) break;
    // Only 1 is an error. MYSQL_DATA_TRUNCATED is expected with the empty buffers and goes on to
    // the column reads.
    if (fetched == 1) FailWith(stmt, sql);
    Row row(columns);
    for (unsigned int c = 0; c < columns; ++c) {
      // SQL NULL leaves the optional unset, while an empty string is stored as "", so callers can
      // tell them apart.
      if (nulls[c]) continue;
      std::string value(sizes[c], '\0');
      if (!value.empty()) {
        MYSQL_BIND column{};
        column.buffer_type = MYSQL_TYPE_STRING;
        column.buffer = value.data();
        column.buffer_length = value.size();
        // Offset 0 reads the value from its start: for "abc", sizes[c] is 3 and the buffer holds
        // exactly those three bytes.
        if (mysql_stmt_fetch_column(stmt, &column, c, 0)) FailWith(stmt, sql);
      }
      row[c] = std::move(value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Returns the first column of the first row and ignores the rest. An SQL NULL comes back as an
// unset optional, whereas a result without rows throws.
std::optional<std::string> CRawConnection::QueryValue(const std::string& sql, const std::vector<std::string>& params) {
  const std::vector<Row> rows = Query(sql, params);
  if (rows.empty() || rows.front().empty()) Fail("'" + sql + "' gave no row");
  return rows.front().front();
}

void CRawConnection::ResetTable(const std::string& name) {
  RequirePlainName(name);
  Query("DROP TABLE IF EXISTS `" + name + "`");
  // LIKE copies the columns and indexes but no rows. The drop and the create are separate calls
  // because a prepared statement holds one statement.
  Query("CREATE TABLE `" + name + "` LIKE `seclog`.`SecLog011103`");
}

// Seq records the order of insertion, by which RecordedSessions sorts. The other columns must
// match the list in RecordSessionSql.
void CRawConnection::ResetProbeTable(const std::string& name) {
  RequirePlainName(name);
  Query("DROP TABLE IF EXISTS `" + name + "`");
  Query("CREATE TABLE `" + name +
        "` (Seq INT AUTO_INCREMENT PRIMARY KEY, ConnectionId BIGINT UNSIGNED, Autocommit INT, "
        "CharsetClient VARCHAR(64), CharsetConnection VARCHAR(64), CharsetResults VARCHAR(64))");
}

std::vector<SessionState> CRawConnection::RecordedSessions(const std::string& name) {
  RequirePlainName(name);
  std::vector<SessionState> sessions;
  for (const Row& row : Query("SELECT ConnectionId, Autocommit, CharsetClient, CharsetConnection, CharsetResults "
                              "FROM `" + name + "` ORDER BY Seq")) {
    // A NULL becomes an empty text here and can no longer be told from one.
    sessions.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or(""),
                        row[4].value_or("")});
  }
  return sessions;
}

void CRawConnection::KillConnection(const std::string& connectionId) {
  // Converting to a number and back lets only digits into the SQL text, and throws when the id
  // does not start with a number. The id must not be this connection's own, since the polling
  // below runs on it.
  Query("KILL CONNECTION " + std::to_string(std::stoull(connectionId)));
  // KILL only signals the session; wait until the server has ended it.
  for (int wait = 0; wait < 200; ++wait) {
    // Up to 200 polls with 25 ms pauses, so about 5 s plus the time of the queries.
    if (Query("SELECT ID FROM information_schema.PROCESSLIST WHERE ID = ?", {connectionId}).empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Fail("session " + connectionId + " did not end after KILL");
}

std::string TableForCurrentTest(const std::string& suffix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("t_") + (info ? info->test_suite_name() : "none") + "_" + (info ? info->name() : "none");
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) c = '_';
  }
  RequirePlainName(suffix);
  constexpr size_t MAX_TABLE_NAME = 64;
  if (suffix.size() >= MAX_TABLE_NAME) Fail("table suffix too long");
  return name.substr(0, MAX_TABLE_NAME - suffix.size()) + suffix;
}

CScratchServer::CScratchServer(const std::string& name, const CScratchServer* sharingAccountOf, ServerTls tls) {
  const char* fixtureFile = std::getenv("QUARVELIN_TEST_DB");
  if (!fixtureFile || !*fixtureFile) FixtureSettings(); // fails with the hint
  const std::filesystem::path fixtureDirectory = std::filesystem::path(fixtureFile).parent_path();
  m_strDirectory = (fixtureDirectory / "more" / (name + "-" + std::to_string(getpid()))).string();
  std::vector<std::string> arguments{"start", "--fresh"};
  if (sharingAccountOf) arguments.insert(arguments.end(), {"--password-of", sharingAccountOf->m_strDirectory});
  if (tls == ServerTls::None) arguments.push_back("--no-tls");
  arguments.insert(arguments.end(), {m_strDirectory, "0"});
  RunDbScript(arguments);
  m_settings = ReadSettingsFile(m_strDirectory + "/connection");
}

CScratchServer::~CScratchServer() {
  try {
    // A frozen server cannot act on a request to shut down, so it is resumed first. The folder is
    // removed only after a successful stop.
    Resume();
    Stop();
    std::filesystem::remove_all(m_strDirectory);
  } catch (const std::exception& error) {
    // An exception leaving a destructor would end the test program, so it is recorded as a
    // failure.
    ADD_FAILURE() << error.what();
  }
}

void CScratchServer::Stop() { RunDbScript({"stop", m_strDirectory}); }

// Uses the same port again, so `m_settings` and texts made from it stay valid, and leaves out the
// --fresh of the first start.
void CScratchServer::Start() { RunDbScript({"start", m_strDirectory, std::to_string(m_settings.port)}); }

int CScratchServer::ServerPid() const {
  std::ifstream file(m_strDirectory + "/server.pid");
  int pid = 0;
  // Zero and negative numbers are refused because kill would take them as a process group or as
  // all processes.
  if (!(file >> pid) || pid <= 0) Fail("no server is running in " + m_strDirectory);
  return pid;
}

namespace {

// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z', ...); 0 when the
// process is gone.
char ProcessState(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')'); // the command name may hold spaces and ')'
  // For "12 (a) b) S 1", the last ')' is followed by a space and then the letter, hence 2 further
  // on. A missing file gives an empty text and so 0.
  return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : 0;
}

// Waits up to 30 s until `reached` holds for the state of `pid`.
template <typename Predicate>
void AwaitState(int pid, Predicate reached, const std::string& what) {
  for (int attempt = 0; attempt < 3000; ++attempt) {
    if (reached(ProcessState(pid))) return;
    usleep(10000);
  }
  Fail("server " + std::to_string(pid) + " did not " + what + " within 30 s");
}

} // namespace

// Returns only once the process has ended, so a following Start does not meet the old one still
// holding its port.
void CScratchServer::Kill() {
  const int pid = ServerPid();
  if (kill(pid, SIGKILL) != 0) Fail("cannot kill server " + std::to_string(pid));
  // A zombie holds no socket any more; its parent may be slow to reap it.
  AwaitState(pid, [](char state) { return state == 0 || state == 'Z'; }, "end");
}

// While stopped, the server keeps its sockets: the kernel still holds open connections and can
// complete new ones, but nothing answers. Clients see a hang, not a refusal.
void CScratchServer::Freeze() {
  const int pid = ServerPid();
  if (kill(pid, SIGSTOP) != 0) Fail("cannot stop server " + std::to_string(pid));
  AwaitState(pid, [](char state) { return state == 'T'; }, "stop");
}

// Unlike ServerPid, this accepts a missing pid file or a process that is gone, since the
// destructor also calls it after the server has ended. SIGCONT does not disturb a server that is
// running.
void CScratchServer::Resume() {
  std::ifstream file(m_strDirectory + "/server.pid");
  int pid = 0;
  if (file >> pid && pid > 0) kill(pid, SIGCONT);
}

} // namespace testdb
