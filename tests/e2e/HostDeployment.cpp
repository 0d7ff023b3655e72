/*
 * Builds a throwaway tree around a copy of the host program, writes its settings file, and runs
 * the copy as a child process whose exit status and output come back as values. The constructor
 * lays out the tree, the settings methods fill its Config folder, and Run hands a filtered
 * environment to RunProcess. RunProcess redirects the child into numbered files in the temporary
 * directory, waits for it, then reads and deletes them. The port helpers at the end use loopback
 * sockets and do not depend on the tree.
 */
#include "tests/e2e/HostDeployment.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error("host deployment: " + message); }

} // namespace

CHostDeployment::CHostDeployment() {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/quarvelin-e2e-XXXXXX";
  if (!mkdtemp(pattern)) Fail("mkdtemp failed");
  m_strDirectory = pattern;
  m_strRoot = m_strDirectory + "/root";
  std::filesystem::create_directories(m_strRoot + "/bin/x");
  std::filesystem::create_directories(m_strRoot + "/Config");
  m_strHost = m_strRoot + "/bin/x/quarvelin-host";
  std::filesystem::copy_file(QUARVELIN_HOST_PATH, m_strHost);
}

CHostDeployment::~CHostDeployment() {
  // The error_code overload reports a failed removal without throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(m_strDirectory, ignored);
}

void CHostDeployment::WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string content = "; written by the end-to-end tests\n[sqlconn]\n";
  for (const auto& [key, value] : keys) content += key + "=" + value + "\n";
  WriteFile(SettingsPath(), content);
  std::filesystem::permissions(SettingsPath(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void CHostDeployment::WriteSettingsFor(const testdb::TestDbSettings& settings) {
  WriteSettings({{"addr", settings.host},
                 {"port", std::to_string(settings.port)},
                 {"user", settings.user},
                 {"pass", settings.password}});
}

// Removing a file that is already absent returns false without throwing, so this also works on a
// tree without settings.
void CHostDeployment::RemoveSettings() { std::filesystem::remove(SettingsPath()); }

ProcessOutput CHostDeployment::Run(const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment,
                                   const std::string& inputPath) const {
  std::vector<std::string> environmentTexts;
  for (char** entry = environ; *entry; ++entry) {
    // 13 is the length of the prefix, so just these variables are dropped and the caller's shell
    // cannot supply credentials by accident.
    if (std::strncmp(*entry, "QUARVELIN_DB_", 13) != 0) environmentTexts.emplace_back(*entry);
  }
  for (const auto& [name, value] : environment) environmentTexts.push_back(name + "=" + value);
  return RunProcess(m_strHost, arguments, environmentTexts, inputPath, m_strDirectory);
}

ProcessOutput RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::vector<std::string> environment, const std::string& inputPath,
                         const std::string& outputDirectory) {
  static int s_nRun = 0;
  // The counter is raised here and only read for the error path, so the first run uses run1.out
  // and run1.err.
  const std::string outPath = outputDirectory + "/run" + std::to_string(++s_nRun) + ".out";
  const std::string errPath = outputDirectory + "/run" + std::to_string(s_nRun) + ".err";

  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into the strings, so the vector must be complete first: a later insertion
  // could move the strings and leave argv dangling.
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  // posix_spawn returns the error number itself, which is why the message is built from the result
  // and not from errno.
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail(program + ": posix_spawn failed: " + std::strerror(spawned));
  int status = 0;
  // A signal can interrupt the wait without the child having ended, so EINTR waits again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid failed");
  }
  ProcessOutput output;
  // A child killed by signal 11 is reported as 139.
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The child has been reaped by now, so what it wrote is complete.
  output.out = ReadFile(outPath);
  output.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return output;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) Fail("cannot write " + path);
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

} // namespace

int ClosedPort() {
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose a free port, and getsockname then writes the chosen number back
  // into the same structure.
  if (socketFd < 0 || bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("cannot find a free port");
  }
  const int port = ntohs(address.sin_port);
  close(socketFd); // bound but never listening: closed again, nothing answers there
  return port;
}

bool PortInUse(int port) {
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  if (socketFd < 0) Fail("socket failed");
  const sockaddr_in address = Loopback(port);
  // A port that is bound but not listening refuses the connection and so counts as not in use.
  const bool bInUse = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socketFd);
  return bInUse;
}
