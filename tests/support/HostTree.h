// The reference host deployed the way a log server is installed: a temporary
// tree holding a copy of quarvelin-host at root/bin/x/, so that the module it
// loads reads root/Config/sqlconn.ini, and runs of that copy. A run's
// environment is the test's own without any QUARVELIN_DB_* variable, plus
// what the test names.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestFiles.h"

namespace testsupport {

class CHostTree {
public:
  CHostTree();  // a fresh tree with the host copied in
  ~CHostTree(); // removes the tree
  CHostTree(const CHostTree&) = delete;
  CHostTree& operator=(const CHostTree&) = delete;

  const std::string& Host() const { return m_strHost; }
  std::string SettingsPath() const { return m_directory.File("root/Config/sqlconn.ini"); }

  // Writes the settings file, mode 600: section sqlconn with `keys` in order
  // (none: a section without keys).
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) const;
  // The settings file naming addr, port, user and pass of `settings`; with a
  // `spoolFolder`, section spool turns the module's spool on there.
  void WriteSettingsFor(const testdb::TestDbSettings& settings, const std::string& spoolFolder = "") const;
  void RemoveSettings() const;

  // A path for a file of the test's own, outside the deployed tree.
  std::string Scratch(const std::string& name) const { return m_directory.File(name); }
  const std::string& ScratchDirectory() const { return m_directory.Path(); }

  // Runs the host with `arguments` to its end; standard input is `inputPath`.
  ProcessResult Run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {},
                    const std::string& inputPath = "/dev/null") const;

private:
  CScratchDirectory m_directory;
  std::string m_strHost;
};

// One run of the deployed host, started by the constructor, its standard input
// a pipe the test writes.
class CHostProcess : public CChildProcess {
public:
  CHostProcess(const CHostTree& tree, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {});
};

} // namespace testsupport
