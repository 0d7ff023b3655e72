// The reference host as a process of the test's own: deployed in a temporary
// tree the way a log server is installed, fed records through a pipe while it
// runs, its outputs collected in files. Also the server's administrator
// account, for faults that the test user may not cause.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestDatabase.h"

namespace reliability {

// A temporary tree holding a copy of quarvelin-host at root/bin/x/, so that the
// module it loads reads root/Config/sqlconn.ini. Removed by the destructor.
class CHostTree {
public:
  CHostTree();
  ~CHostTree();
  CHostTree(const CHostTree&) = delete;
  CHostTree& operator=(const CHostTree&) = delete;

  const std::string& Host() const { return m_strHost; }
  // Writes the settings file: section sqlconn with `keys`, in order.
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) const;
  // The settings file naming addr, port, user and pass of `settings`; with a
  // `spoolFolder`, section spool turns the module's spool on there.
  void WriteSettingsFor(const testdb::TestDbSettings& settings, const std::string& spoolFolder = "") const;
  // A path for a file of the test's own, outside the deployed tree.
  std::string Scratch(const std::string& name) const { return m_strDirectory + "/" + name; }

private:
  std::string m_strDirectory;
  std::string m_strHost;
};

struct ProcessResult {
  int status = -1; // exit status; 128 + the signal number when killed
  std::string out;
  std::string err;
};

// One run of the deployed host, started by the constructor. Its standard input
// is a pipe written with Write; its environment is the test's own without any
// QUARVELIN_DB_* variable, plus `environment`.
class CHostProcess {
public:
  CHostProcess(const CHostTree& tree, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {});
  // Kills a host that is still running.
  ~CHostProcess();
  CHostProcess(const CHostProcess&) = delete;
  CHostProcess& operator=(const CHostProcess&) = delete;

  // Writes `text` to the host's standard input; blocks while the host does not
  // read. Throws when the host has closed its input (it ended).
  void Write(const std::string& text);
  void CloseInput();
  // Ends the host at once (SIGKILL); a blocked Write then fails. Finish or the
  // destructor collects it.
  void Kill();
  // Sends `signal` to the host.
  void Signal(int signal);

  // Standard error as written so far.
  std::string ErrorSoFar() const;
  // Polls standard error until it holds `text`; false after `timeout`.
  bool AwaitError(const std::string& text, std::chrono::seconds timeout) const;

  // Closes the input, waits for the end (killing the host after `timeout`,
  // which then shows as status 128 + 9) and collects the outputs.
  ProcessResult Finish(std::chrono::seconds timeout);

private:
  pid_t m_pid = -1;
  int m_nInput = -1;
  std::string m_strOutPath;
  std::string m_strErrPath;
};

// Runs `program` (a path, or a name looked up in PATH) with `arguments` to its
// end: standard input from `inputPath`, the test's own environment plus
// `environment`. With an `outputPath`, standard output goes to that file and
// the result's `out` stays empty.
ProcessResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& inputPath = "/dev/null",
                       const std::map<std::string, std::string>& environment = {}, const std::string& outputPath = "");

// Runs `sql` (statements separated by ';') as the server's administrator,
// through its socket; throws when the client reports an error.
void AdminSql(const testdb::TestDbSettings& settings, const std::string& sql);

} // namespace reliability
