// The trace log (--trace-log): every record the module writes through the
// logging facility and every text on its debugger channel, one line each, in
// the order they arrive, after the time they arrived in UTC:
//   2027-01-04T18:28:56.123Z trace <priority> <text>
//   2027-01-04T18:28:56.124Z debug <text>
// Line breaks inside a text are written as \n, a trailing one is dropped. The
// file is appended to, and can be opened again by its name after a log
// rotation moved it.
// Writing takes a lock per line, so it is for runs that are being examined,
// not for measurements.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

// `time` as "2027-01-04T18:28:56.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

#include <ace/Log_Msg_Backend.h>

class CTraceLog final : public ACE_Log_Msg_Backend {
public:
  // Appends to `path`, creating it when missing; throws std::runtime_error
  // when it cannot.
  explicit CTraceLog(const std::string& path);
  // Restores the logging facility's earlier output and closes the file.
  ~CTraceLog() override;
  CTraceLog(const CTraceLog&) = delete;
  CTraceLog& operator=(const CTraceLog&) = delete;

  // From now on every trace record of the process goes to this log.
  void CaptureTraces();

  void WriteDebug(std::u16string_view text);

  // Flushes the file; false when anything failed to be written.
  bool Finish();

  // Opens the file again by its name; the next line goes to the new file.
  // When it cannot, the log goes on in the old file and `error` says why.
  bool Reopen(std::string& error);

  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override;

private:
  void WriteLine(std::string_view kind, std::string_view text);

  std::string m_strPath;
  std::FILE* m_pFile;
  std::mutex m_mutex;
  bool m_bFailed = false;
  bool m_bCapturing = false;
  ACE_Log_Msg_Backend* m_pPreviousBackend = nullptr;
  unsigned long m_nPreviousFlags = 0;
};
