// Captures the records written through the ACE logging facility, from every
// thread, for tests. While a capture exists, records go to it instead of
// standard error.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <ace/Log_Msg_Backend.h>

struct TraceRecord {
  unsigned long priority;
  std::string text;   // as formatted: "[%t]" arrives as "[<thread id>]"
  std::string file;   // issuing source file
  int line;
  long threadId;      // kernel thread id of the writer
};

class CTraceCapture : public ACE_Log_Msg_Backend {
public:
  CTraceCapture();
  ~CTraceCapture() override;

  std::vector<TraceRecord> Records() const;
  // (priority, text) pairs with every "[<id>]" thread record shown as "[%t]".
  std::vector<std::pair<unsigned long, std::string>> Sequence() const;
  void Clear();

  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override;

private:
  mutable std::mutex m_mutex;
  std::vector<TraceRecord> m_records;
  ACE_Log_Msg_Backend* m_pPrevious;
  unsigned long m_previousFlags;
};
