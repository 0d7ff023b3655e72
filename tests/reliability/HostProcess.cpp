/*
 * Starts child programs with posix_spawn, sends their output to files and turns their end into a
 * ProcessResult. Two paths share the helpers: a host held in an object reads a pipe that the test
 * writes while it runs, whereas RunToEnd takes a program from an input file to its end in one
 * call. On both, Environment prepares the variables, Spawn starts the child, Reap collects its
 * status, and the final outputs are read after that. A host tree must outlive the hosts started
 * from it, because their output files lie in the directory its destructor removes.
 */
#include "tests/reliability/HostProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace reliability {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error("host process: " + message); }

// A file that cannot be opened yields an empty string rather than an error, so callers cannot tell
// it from an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string MakeTemporaryDirectory() {
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not a
  // string literal.
  char pattern[] = "/tmp/quarvelin-rel-XXXXXX";
  if (!mkdtemp(pattern)) Fail("mkdtemp failed");
  return pattern;
}

// The test's environment, without QUARVELIN_DB_* when `bWithoutCredentials`,
// plus `extra`.
std::vector<std::string> Environment(bool bWithoutCredentials, const std::map<std::string, std::string>& extra) {
  std::vector<std::string> texts;
  for (char** entry = environ; *entry; ++entry) {
    // 13 is the length of the prefix, so the comparison ignores whatever follows it in the
    // variable's name.
    if (!bWithoutCredentials || std::strncmp(*entry, "QUARVELIN_DB_", 13) != 0) texts.emplace_back(*entry);
  }
  for (const auto& [name, value] : extra) texts.push_back(name + "=" + value);
  return texts;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into `texts`, which
// must stay alive and unchanged while they are in use.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `program`; standard input is `inputFd` when it is not negative, else
// `inputPath`; the outputs go to the two files.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, std::vector<std::string> environment,
            int inputFd, const std::string& inputPath, const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFd >= 0) {
    // The duplicate on descriptor 0 does not carry the close-on-exec flag, so the child keeps it
    // while the pipe's original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno, hence strerror on the result.
  if (spawned != 0) Fail(program + ": posix_spawn failed: " + std::strerror(spawned));
  return child;
}

// Waits for `pid`; after `timeout` kills it. The exit status, or 128 + signal.
int Reap(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // WNOHANG gives 0 while the child runs, which leads to the deadline check and a 20 ms pause.
    // Polling comes before that check, so a child that has already ended is collected even with a
    // zero timeout.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) Fail("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The kill alone would leave a zombie; this blocking wait collects it and fills `status`. A
      // child that ended by itself just before the kill still shows its own status.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string OperatingSystemUser() {
  const passwd* entry = getpwuid(geteuid());
  if (!entry) Fail("no name for the effective user");
  return entry->pw_name;
}

} // namespace

CHostTree::CHostTree() : m_strDirectory(MakeTemporaryDirectory()) {
  const std::string root = m_strDirectory + "/root";
  std::filesystem::create_directories(root + "/bin/x");
  std::filesystem::create_directories(root + "/Config");
  m_strHost = root + "/bin/x/quarvelin-host";
  std::filesystem::copy_file(QUARVELIN_HOST_PATH, m_strHost);
}

CHostTree::~CHostTree() {
  std::error_code ignored;
  // The error_code overload does not throw on a failed removal; an exception leaving a destructor
  // would end the test program.
  std::filesystem::remove_all(m_strDirectory, ignored);
}

void CHostTree::WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) const {
  const std::string path = m_strDirectory + "/root/Config/sqlconn.ini";
  std::ofstream file(path, std::ios::trunc);
  file << "[sqlconn]\n";
  for (const auto& [key, value] : keys) file << key << "=" << value << "\n";
  if (!file) Fail("cannot write " + path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void CHostTree::WriteSettingsFor(const testdb::TestDbSettings& settings, const std::string& spoolFolder) const {
  WriteSettings({{"addr", settings.host},
                 {"port", std::to_string(settings.port)},
                 {"user", settings.user},
                 {"pass", settings.password}});
  if (spoolFolder.empty()) return;
  const std::string path = m_strDirectory + "/root/Config/sqlconn.ini";
  // Appends, because WriteSettings has just truncated the file; repeated calls therefore do not
  // pile up spool sections.
  std::ofstream file(path, std::ios::app);
  file << "[spool]\ndir=" << spoolFolder << "\nlimit_mb=256\n";
  if (!file) Fail("cannot write " + path);
}

CHostProcess::CHostProcess(const CHostTree& tree, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
  // A host that ends early must fail the test, not kill it with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // Numbers the runs across the test program, so a second host in the same tree writes host2.out
  // and does not truncate host1.out.
  static int s_nRun = 0;
  ++s_nRun;
  m_strOutPath = tree.Scratch("host" + std::to_string(s_nRun) + ".out");
  m_strErrPath = tree.Scratch("host" + std::to_string(s_nRun) + ".err");
  int ends[2];
  // Without O_CLOEXEC the child would inherit the write end too, and would then see no end of
  // input when the test closes its own.
  if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe failed");
  try {
    m_pid = Spawn(tree.Host(), arguments, Environment(true, environment), ends[0], "", m_strOutPath, m_strErrPath);
  } catch (...) {
    // The destructor does not run when the constructor throws, so both ends must be closed here.
    close(ends[0]);
    close(ends[1]);
    throw;
  }
  // Once the parent's read end is gone, writing to an ended host fails with EPIPE; otherwise the
  // pipe would fill up and block the test.
  close(ends[0]);
  m_nInput = ends[1];
}

CHostProcess::~CHostProcess() {
  CloseInput();
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void CHostProcess::Write(const std::string& text) {
  if (m_nInput < 0) Fail("the input is closed");
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(m_nInput, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) Fail(std::string("writing to the host failed: ") + std::strerror(errno));
    // A write may be partial: if 65536 of 100000 bytes are taken, the next call offers the
    // remaining 34464.
    written += static_cast<size_t>(count);
  }
}

void CHostProcess::CloseInput() {
  if (m_nInput >= 0) close(m_nInput);
  m_nInput = -1;
}

void CHostProcess::Kill() { Signal(SIGKILL); }

void CHostProcess::Signal(int signal) {
  // After Finish m_pid is -1, and kill with -1 would signal every process the user may reach.
  if (m_pid > 0) kill(m_pid, signal);
}

std::string CHostProcess::ErrorSoFar() const { return ReadWholeFile(m_strErrPath); }

bool CHostProcess::AwaitError(const std::string& text, std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ErrorSoFar().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

ProcessResult CHostProcess::Finish(std::chrono::seconds timeout) {
  // The input is closed first so that a host reading to the end of its input can finish by itself
  // instead of running into the timeout.
  CloseInput();
  ProcessResult result;
  result.status = Reap(m_pid, timeout);
  m_pid = -1;
  result.out = ReadWholeFile(m_strOutPath);
  result.err = ReadWholeFile(m_strErrPath);
  return result;
}

ProcessResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& inputPath, const std::map<std::string, std::string>& environment,
                       const std::string& outputPath) {
  const std::string directory = MakeTemporaryDirectory();
  const std::string outPath = outputPath.empty() ? directory + "/out" : outputPath;
  const std::string errPath = directory + "/err";
  ProcessResult result;
  const pid_t child = Spawn(program, arguments, Environment(false, environment), -1, inputPath, outPath, errPath);
  result.status = Reap(child, std::chrono::seconds(600));
  if (outputPath.empty()) result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return result;
}

void AdminSql(const testdb::TestDbSettings& settings, const std::string& sql) {
  const std::string directory = MakeTemporaryDirectory();
  const std::string sqlPath = directory + "/admin.sql";
  {
    // The inner scope flushes and closes the file before the client opens it.
    std::ofstream file(sqlPath);
    file << sql << "\n";
  }
  const ProcessResult result =
      RunToEnd("mariadb",
               {"--no-defaults", "--socket=" + settings.socket, "--user=" + OperatingSystemUser(), "--batch"},
               sqlPath);
  std::error_code ignored;
  // The directory goes before the status check, so a failed statement leaves no files behind; the
  // message comes from `result`.
  std::filesystem::remove_all(directory, ignored);
  if (result.status != 0) Fail("administrator SQL failed: " + result.err);
}

} // namespace reliability
