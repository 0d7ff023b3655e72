/*
 * Takes ACE's backend slot on construction and gives back the earlier backend and flags on
 * destruction, so nested captures must end in reverse order. In between, log appends under the
 * mutex and readers get copies.
 */
#include "tests/support/TraceCapture.h"

#include <regex>

#include <ace/Log_Msg.h>
#include <ace/Log_Record.h>

#if defined(_WIN32)
#  include <ace/OS_NS_Thread.h>
#else
#  include <sys/syscall.h>
#  include <unistd.h>
#endif

namespace {

long KernelThreadId() {
#if defined(_WIN32)
  return static_cast<long>(ACE_OS::thr_self()); // the system's thread id there
#else
  return static_cast<long>(syscall(SYS_gettid));
#endif
}

} // namespace

CTraceCapture::CTraceCapture() {
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  m_previousFlags = log->flags();
  m_pPrevious = ACE_Log_Msg::msg_backend(this);
  log->set_flags(ACE_Log_Msg::CUSTOM);
  log->clr_flags(ACE_Log_Msg::STDERR);
}

CTraceCapture::~CTraceCapture() {
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  log->clr_flags(ACE_Log_Msg::CUSTOM);
  // set_flags only adds bits, so CUSTOM is cleared first and comes back only if it was set before.
  log->set_flags(m_previousFlags);
  ACE_Log_Msg::msg_backend(m_pPrevious);
}

ssize_t CTraceCapture::log(ACE_Log_Record& record) {
  // The instance belongs to the writing thread, so file and line are those of its current record.
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  TraceRecord captured{record.type(), record.msg_data(), log->file(), log->linenum(),
                       KernelThreadId()};
  std::lock_guard lock(m_mutex);
  m_records.push_back(std::move(captured));
  return 0;
}

std::vector<TraceRecord> CTraceCapture::Records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

std::vector<std::pair<unsigned long, std::string>> CTraceCapture::Sequence() const {
  // The whole text must match: "[1234]" becomes "[%t]", while "[12] x" stays as it is.
  static const std::regex threadRecord(R"(\[[0-9]+\])");
  std::vector<std::pair<unsigned long, std::string>> sequence;
  for (const TraceRecord& record : Records()) {
    sequence.emplace_back(record.priority, std::regex_match(record.text, threadRecord) ? "[%t]" : record.text);
  }
  return sequence;
}

void CTraceCapture::Clear() {
  std::lock_guard lock(m_mutex);
  m_records.clear();
}
