// The trace log (--trace-log): every record the module writes through the
// logging facility and every text on its debugger channel, one line each, in
// the order they arrive:
//   trace <priority> <text>
//   debug <text>
// Line breaks inside a text are written as \n, a trailing one is dropped.
// Writing takes a lock per line, so it is for runs that are being examined,
// not for measurements.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include <ace/Log_Msg_Backend.h>

class CTraceLog final : public ACE_Log_Msg_Backend {
public:
  // Creates or truncates `path`; throws std::runtime_error when it cannot.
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

  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override;

private:
  void WriteLine(std::string_view kind, std::string_view text);

  std::FILE* m_pFile;
  std::mutex m_mutex;
  bool m_bFailed = false;
  bool m_bCapturing = false;
  ACE_Log_Msg_Backend* m_pPreviousBackend = nullptr;
  unsigned long m_nPreviousFlags = 0;
};
