// The reference host deployed the way a log server is installed: a copy of
// quarvelin-host at <tmp>/root/bin/x/quarvelin-host, so that the module reads
// <tmp>/root/Config/sqlconn.ini, and a way to run it as a child process.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"

struct ProcessOutput {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;  // standard output
  std::string err;  // standard error
};

class CHostDeployment {
public:
  CHostDeployment();  // a fresh tree with the host copied in
  ~CHostDeployment(); // removes the tree
  CHostDeployment(const CHostDeployment&) = delete;
  CHostDeployment& operator=(const CHostDeployment&) = delete;

  const std::string& Host() const { return m_strHost; }
  std::string SettingsPath() const { return m_strRoot + "/Config/sqlconn.ini"; }

  // Writes the settings file (mode 600); an empty key list writes a section
  // without keys.
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys);
  // The settings file for `settings`: addr, port, user, pass.
  void WriteSettingsFor(const testdb::TestDbSettings& settings);
  void RemoveSettings();

  // A path for a file of the test's own, outside the deployment.
  std::string Scratch(const std::string& name) const { return m_strDirectory + "/" + name; }

  // Runs the host with `arguments`. The child's environment is this process's
  // without any QUARVELIN_DB_* variable, plus `environment`. Standard input is
  // `inputPath` (default: empty).
  ProcessOutput Run(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment = {},
                    const std::string& inputPath = "/dev/null") const;

private:
  std::string m_strDirectory;
  std::string m_strRoot;
  std::string m_strHost;
};

// Runs `program` with `arguments` and exactly `environment` ("NAME=value"),
// standard input from `inputPath`, and collects its output through files in
// `outputDirectory`.
ProcessOutput RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::vector<std::string> environment, const std::string& inputPath,
                         const std::string& outputDirectory);

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// A TCP port on 127.0.0.1 on which nothing listens (as far as can be known).
int ClosedPort();
// True when something accepts connections on 127.0.0.1:`port`.
bool PortInUse(int port);
