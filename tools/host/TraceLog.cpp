/*
 * Appends time-stamped lines to a file from two sources: records that the ACE logging facility
 * passes to log, and debug texts given to WriteDebug. Both go through WriteLine, which shares the
 * file and the sticky m_bFailed flag with Reopen and Finish under m_mutex. CaptureTraces puts this
 * object in place as the ACE backend, and the destructor undoes that before it closes the file.
 */
#include "tools/host/TraceLog.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <ace/Log_Msg.h>
#include <ace/Log_Record.h>

#include "platform/Utf.h"

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounding down, not to the nearest, keeps the parts in range: 56.9996 s prints as 56.999, never
  // as 57.000 or 60.000.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> clock(floor<milliseconds>(time - day));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

CTraceLog::CTraceLog(const std::string& path) : m_strPath(path), m_pFile(std::fopen(path.c_str(), "a")) {
  if (!m_pFile) throw std::runtime_error("cannot write trace log " + path + ": " + std::strerror(errno));
}

bool CTraceLog::Reopen(std::string& error) {
  // The new file is opened before the old one is closed, so a failure leaves the log usable.
  std::FILE* pNew = std::fopen(m_strPath.c_str(), "a");
  if (!pNew) {
    error = "cannot open the trace log " + m_strPath + " again, so it goes on in the file it was: " +
            std::strerror(errno);
    return false;
  }
  std::lock_guard lock(m_mutex);
  // Closing flushes the last buffered lines; a failure here is kept for Finish to report.
  if (std::fclose(m_pFile) != 0) m_bFailed = true;
  m_pFile = pNew;
  return true;
}

CTraceLog::~CTraceLog() {
  if (m_bCapturing) {
    ACE_Log_Msg* pLog = ACE_Log_Msg::instance();
    pLog->clr_flags(ACE_Log_Msg::CUSTOM);
    // Setting the saved flags brings back STDERR if it was on before the capture.
    pLog->set_flags(m_nPreviousFlags);
    ACE_Log_Msg::msg_backend(m_pPreviousBackend);
  }
  std::fclose(m_pFile);
}

void CTraceLog::CaptureTraces() {
  if (m_bCapturing) return;
  ACE_Log_Msg* pLog = ACE_Log_Msg::instance();
  m_nPreviousFlags = pLog->flags();
  m_pPreviousBackend = ACE_Log_Msg::msg_backend(this);
  pLog->set_flags(ACE_Log_Msg::CUSTOM);
  pLog->clr_flags(ACE_Log_Msg::STDERR);
  m_bCapturing = true;
}

ssize_t CTraceLog::log(ACE_Log_Record& record) {
  std::string kind = "trace ";
  kind += ACE_Log_Record::priority_name(static_cast<ACE_Log_Priority>(record.type()));
  WriteLine(kind, record.msg_data());
  return 0;
}

void CTraceLog::WriteDebug(std::u16string_view text) { WriteLine("debug", platform::Utf16ToUtf8(text)); }

void CTraceLog::WriteLine(std::string_view kind, std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string line = UtcTimestamp(std::chrono::system_clock::now());
  line.reserve(line.size() + kind.size() + text.size() + 3);
  line.push_back(' ');
  line.append(kind).push_back(' ');
  for (char unit : text) {
    if (unit == '\n') {
      line += "\\n";
    } else {
      line.push_back(unit);
    }
  }
  line.push_back('\n');
  // The finished line goes out in one write under the lock, so lines of different threads do not
  // mix.
  std::lock_guard lock(m_mutex);
  if (std::fwrite(line.data(), 1, line.size(), m_pFile) != line.size()) m_bFailed = true;
}

bool CTraceLog::Finish() {
  std::lock_guard lock(m_mutex);
  if (std::fflush(m_pFile) != 0) m_bFailed = true;
  return !m_bFailed;
}
