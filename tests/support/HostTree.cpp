/*
 * Builds a small installation in a temporary folder and runs the host from there. The tests write
 * the settings file first, then start the host either to its end with Run or as a CHostProcess
 * they can talk to. Both ways go through ChildEnvironment with the credentials filtered out, so
 * the settings file and the variables a test names decide which database is used.
 */
#include "tests/support/HostTree.h"

#include <filesystem>

namespace testsupport {

CHostTree::CHostTree() : m_directory("quarvelin-host") {
  std::filesystem::create_directories(m_directory.File("root/bin/x"));
  std::filesystem::create_directories(m_directory.File("root/Config"));
  m_strHost = m_directory.File("root/bin/x/quarvelin-host");
  std::filesystem::copy_file(QUARVELIN_HOST_PATH, m_strHost);
}

CHostTree::~CHostTree() = default;

void CHostTree::WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) const {
  std::string content = "[sqlconn]\n";
  for (const auto& [key, value] : keys) content += key + "=" + value + "\n";
  WriteFile(SettingsPath(), content);
  std::filesystem::permissions(SettingsPath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void CHostTree::WriteSettingsFor(const testdb::TestDbSettings& settings, const std::string& spoolFolder) const {
  WriteSettings({{"addr", settings.host},
                 {"port", std::to_string(settings.port)},
                 {"user", settings.user},
                 {"pass", settings.password}});
  // The section is added by reading back what WriteSettings has just written, so this must come
  // after that call.
  if (!spoolFolder.empty()) WriteFile(SettingsPath(), ReadFile(SettingsPath()) + "[spool]\ndir=" + spoolFolder + "\nlimit_mb=256\n");
}

void CHostTree::RemoveSettings() const { std::filesystem::remove(SettingsPath()); }

ProcessResult CHostTree::Run(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment,
                             const std::string& inputPath) const {
  return RunToEndWithEnvironment(m_strHost, arguments, inputPath, ChildEnvironment(environment, true));
}

// The executable and the output files lie in the tree's folder, so the tree must outlive the
// process: declare it first.
CHostProcess::CHostProcess(const CHostTree& tree, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment)
    : CChildProcess(tree.Host(), arguments, ChildEnvironment(environment, true), tree.ScratchDirectory()) {}

} // namespace testsupport
