// The test database: the settings of the fixture's MariaDB server, a plain
// Connector/C connection for checking what the client layer stored, and
// servers of a test's own for tests that stop and start one.
//
// Tests labelled db run under the CTest fixture (cmake/DatabaseFixture.cmake),
// which names the fixture's connection file in QUARVELIN_TEST_DB. Failures here
// throw std::runtime_error; a test that reaches none fails, never skips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct st_mysql;

namespace testdb {

struct TestDbSettings {
  std::string host;
  int32_t port = 0;
  std::string user;
  std::string password; // never printed
  std::string socket;
  std::string database;
  std::string ca;      // the CA file that signed the server's certificate (for 127.0.0.1 only)
  std::string otherCa; // a CA file that signed nothing the server has
};

// Users that scripts/db makes beside the test user, with its password: one
// that may only INSERT into seclog.SecLog011103, one that may only SELECT from
// it, and one that may only INSERT and only over TLS.
inline constexpr char WRITER_USER[] = "quarvelin_writer";
inline constexpr char READER_USER[] = "quarvelin_reader";
inline constexpr char TLS_USER[] = "quarvelin_tls";

// Reads a connection file written by scripts/db (key=value lines).
TestDbSettings ReadSettingsFile(const std::string& path);

// The fixture server's settings, read once from the file QUARVELIN_TEST_DB names.
const TestDbSettings& FixtureSettings();

std::u16string Utf16(const std::string& utf8);
// "host:port@database" for the client layer.
std::u16string ConnectionText(const TestDbSettings& settings);

// What a session looked like when it ran RecordSessionSql.
struct SessionState {
  std::string connectionId;
  std::string autocommit;             // "0" or "1"
  std::string characterSetClient;     // e.g. "utf8mb4"
  std::string characterSetConnection;
  std::string characterSetResults;
};

// A statement that records the running session's state as a row of probe
// table `table` (see CRawConnection::ResetProbeTable). Run it through the layer
// under test and commit.
std::string RecordSessionSql(const std::string& table);

// One row of a result; a NULL value is nullopt. Values are as the text
// protocol shows them (numbers in decimal).
using Row = std::vector<std::optional<std::string>>;

// A plain connection with autocommit on and character set utf8mb4, to read back
// what the client layer wrote and to prepare tables. Every value is bound as a
// parameter; only table names are part of statement texts.
class CRawConnection {
public:
  explicit CRawConnection(const TestDbSettings& settings = FixtureSettings());
  ~CRawConnection();
  CRawConnection(const CRawConnection&) = delete;
  CRawConnection& operator=(const CRawConnection&) = delete;

  // Runs `sql` with `params` bound as texts to its placeholders, in order, and
  // returns every row it produced.
  std::vector<Row> Query(const std::string& sql, const std::vector<std::string>& params = {});
  // The first column of the first row; throws when there is no row.
  std::optional<std::string> QueryValue(const std::string& sql, const std::vector<std::string>& params = {});
  // Creates table `name` empty, with the columns and keys of seclog.SecLog011103.
  // `name` holds only ASCII letters, digits and '_'.
  void ResetTable(const std::string& name);
  // Creates the probe table `name` empty, for RecordSessionSql.
  void ResetProbeTable(const std::string& name);
  // The sessions recorded in probe table `name`, oldest first.
  std::vector<SessionState> RecordedSessions(const std::string& name);
  // Ends the session with id `connectionId` on the server and waits until it is gone.
  void KillConnection(const std::string& connectionId);

private:
  st_mysql* m_pMysql = nullptr;
};

// A table name of the running test: "t_<suite>_<test>" followed by `suffix`
// (plain characters only), other characters as '_', at most 64 characters.
std::string TableForCurrentTest(const std::string& suffix = "");

// A MariaDB server of the test's own, in the fixture's directory under
// more/<name>-<pid> (so the fixture's cleanup stops it even after a crash).
// Started by the constructor on a free port, stopped by the destructor.
// `sharingAccountOf` gives it the user and password of another scratch server;
// with ServerTls::None it offers no TLS, in every start.
enum class ServerTls { Offered, None };
class CScratchServer {
public:
  explicit CScratchServer(const std::string& name, const CScratchServer* sharingAccountOf = nullptr,
                          ServerTls tls = ServerTls::Offered);
  ~CScratchServer();
  CScratchServer(const CScratchServer&) = delete;
  CScratchServer& operator=(const CScratchServer&) = delete;

  void Stop();
  // Starts the server again on the same port, with the same data and user.
  void Start();
  const TestDbSettings& Settings() const { return m_settings; }

  // Faults of the running server process. Kill ends it with SIGKILL, as a
  // crash would (no shutdown; Start brings it back and recovers its data), and
  // returns once it is gone. Freeze stops it with SIGSTOP: its connections stay
  // open and nothing answers them. Resume lets a frozen server go on; the
  // destructor does so too.
  void Kill();
  void Freeze();
  void Resume();

private:
  int ServerPid() const;

  std::string m_strDirectory;
  TestDbSettings m_settings;
};

} // namespace testdb
