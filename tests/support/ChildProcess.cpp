/*
 * Runs programs as child processes with their output sent to files, so a child never blocks on a
 * full output pipe while the test is busy elsewhere. The one-shot functions spawn, wait and read
 * the files back in a single call. CChildProcess instead keeps the write end of a pipe to the
 * child's standard input, so a test can feed, signal and watch it before Finish closes that input,
 * reaps the child and collects its output.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/TestFiles.h"

extern char** environ;

namespace testsupport {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error("child process: " + message); }

// The pointers refer into `texts`, which must stay alive and unchanged until the spawn call is
// over. The closing null marks the end of the array, as argv and envp require.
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
    posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) Fail(program + ": posix_spawn failed: " + std::strerror(spawned));
  return child;
}

// Waits for `pid`; after `timeout` kills it. The exit status, or 128 + signal.
int Reap(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Polling without blocking lets the deadline be checked between calls. The child is looked at
    // first, so one that has already ended reports its own status even when the time is up.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) Fail("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // A killed child still has to be waited for, or it stays a zombie; the loop repeats the wait
      // when a signal interrupts it.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by SIGKILL, signal 9, gives 137, as a shell would report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra, bool bWithoutCredentials) {
  std::vector<std::string> texts;
  for (char** entry = environ; *entry; ++entry) {
    // 13 is the length of the prefix, so every variable that starts with it is dropped.
    if (!bWithoutCredentials || std::strncmp(*entry, "QUARVELIN_DB_", 13) != 0) texts.emplace_back(*entry);
  }
  for (const auto& [name, value] : extra) texts.push_back(name + "=" + value);
  return texts;
}

ProcessResult RunToEndWithEnvironment(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& inputPath, const std::vector<std::string>& environment,
                                     const std::string& outputPath) {
  const CScratchDirectory directory("quarvelin-run");
  const std::string outPath = outputPath.empty() ? directory.File("out") : outputPath;
  ProcessResult result;
  const pid_t child = Spawn(program, arguments, environment, -1, inputPath, outPath, directory.File("err"));
  result.status = Reap(child, std::chrono::seconds(600));
  // When the caller names an output file, the text stays there and `out` is left empty.
  if (outputPath.empty()) result.out = ReadFile(outPath);
  result.err = ReadFile(directory.File("err"));
  return result;
}

ProcessResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& inputPath, const std::map<std::string, std::string>& environment,
                       const std::string& outputPath) {
  return RunToEndWithEnvironment(program, arguments, inputPath, ChildEnvironment(environment), outputPath);
}

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, const std::string& outputDirectory) {
  // A child that ends early must fail the test, not kill it with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  static int s_nRun = 0;
  // The counter gives each child its own file names, so several children can share one directory.
  ++s_nRun;
  m_strOutPath = outputDirectory + "/child" + std::to_string(s_nRun) + ".out";
  m_strErrPath = outputDirectory + "/child" + std::to_string(s_nRun) + ".err";
  int ends[2];
  // Close-on-exec keeps both ends out of spawned programs; the copy made on descriptor 0 stays
  // open. If a child inherited the write end, closing it here would not bring end of input.
  if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe failed");
  try {
    m_pid = Spawn(program, arguments, environment, ends[0], "", m_strOutPath, m_strErrPath);
  } catch (...) {
    close(ends[0]);
    close(ends[1]);
    throw;
  }
  // With the parent's read end closed, a write after the child has gone fails with EPIPE instead
  // of filling a pipe nobody reads.
  close(ends[0]);
  m_nInput = ends[1];
}

CChildProcess::~CChildProcess() {
  CloseInput();
  // Finish leaves -1 here once the child is reaped; only a child not yet waited for is killed.
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void CChildProcess::Write(const std::string& text) {
  if (m_nInput < 0) Fail("the input is closed");
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(m_nInput, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) Fail(std::string("writing to the child failed: ") + std::strerror(errno));
    // A pipe may accept only part of the text, so the next write starts after the bytes already
    // taken.
    written += static_cast<size_t>(count);
  }
}

void CChildProcess::CloseInput() {
  if (m_nInput >= 0) close(m_nInput);
  // Resetting the descriptor makes a second call harmless and lets Write refuse further text.
  m_nInput = -1;
}

void CChildProcess::Kill() { Signal(SIGKILL); }

void CChildProcess::Signal(int signal) {
  // Passing -1 to kill would signal every process the user may reach, hence the check.
  if (m_pid > 0) kill(m_pid, signal);
}

std::string CChildProcess::ErrorSoFar() const { return ReadFile(m_strErrPath); }

bool CChildProcess::AwaitError(const std::string& text, std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ErrorSoFar().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

ProcessResult CChildProcess::Finish(std::chrono::seconds timeout) {
  // A child that reads to the end of its input would otherwise wait until the timeout kills it.
  CloseInput();
  ProcessResult result;
  result.status = Reap(m_pid, timeout);
  // The system may reuse the number of a reaped process, so it is forgotten before the destructor
  // or Signal could use it.
  m_pid = -1;
  result.out = ReadFile(m_strOutPath);
  result.err = ReadFile(m_strErrPath);
  return result;
}

} // namespace testsupport
