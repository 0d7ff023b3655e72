// Programs run by the tests as child processes: to their end, or with a pipe
// for standard input that the test writes while they run. Standard output and
// error are collected in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int status = -1; // exit status; 128 + the signal number when killed
  std::string out;
  std::string err;
};

// This process's environment as "NAME=value" texts, without any
// QUARVELIN_DB_* variable when `bWithoutCredentials`, plus `extra`.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra = {},
                                          bool bWithoutCredentials = false);

// Runs `program` (a path, or a name looked up in PATH) with `arguments` to its
// end, killing it after ten minutes: standard input from `inputPath`, exactly
// `environment`. With an `outputPath`, standard output goes to that file and
// the result's `out` stays empty.
ProcessResult RunToEndWithEnvironment(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& inputPath, const std::vector<std::string>& environment,
                                     const std::string& outputPath = "");
// The same with this process's environment plus `environment`.
ProcessResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& inputPath = "/dev/null",
                       const std::map<std::string, std::string>& environment = {}, const std::string& outputPath = "");

// One run of a program, started by the constructor with exactly `environment`;
// its standard input is a pipe written with Write, its outputs go to files in
// `outputDirectory`.
class CChildProcess {
public:
  CChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const std::string& outputDirectory);
  // Kills a child that is still running.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Writes `text` to the child's standard input; blocks while the child does
  // not read. Throws when the child has closed its input (it ended).
  void Write(const std::string& text);
  void CloseInput();
  // Ends the child at once (SIGKILL); a blocked Write then fails. Finish or
  // the destructor collects it.
  void Kill();
  // Sends `signal` to the child.
  void Signal(int signal);

  // Standard error as written so far.
  std::string ErrorSoFar() const;
  // Polls standard error until it holds `text`; false after `timeout`.
  bool AwaitError(const std::string& text, std::chrono::seconds timeout) const;

  // Closes the input, waits for the end (killing the child after `timeout`,
  // which then shows as status 128 + 9) and collects the outputs.
  ProcessResult Finish(std::chrono::seconds timeout);

private:
  pid_t m_pid = -1;
  int m_nInput = -1;
  std::string m_strOutPath;
  std::string m_strErrPath;
};

} // namespace testsupport
