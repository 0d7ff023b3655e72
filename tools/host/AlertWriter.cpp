#include "tools/host/AlertWriter.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/host/AlertJson.h"

namespace {

thread_local CAlertWriter::CThreadBuffer* t_pBuffer = nullptr;

} // namespace

CAlertWriter::CAlertWriter(const std::string& path) : m_pOutput(std::fopen(path.c_str(), "a")), m_strPath(path) {
  if (!m_pOutput) throw std::runtime_error("cannot write alerts to " + path + ": " + std::strerror(errno));
}

CAlertWriter::~CAlertWriter() {
  if (!m_strPath.empty()) std::fclose(m_pOutput);
}

bool CAlertWriter::Reopen(std::string& error) {
  if (m_strPath.empty()) return true;
  std::FILE* pNew = std::fopen(m_strPath.c_str(), "a");
  if (!pNew) {
    error = "cannot open the alerts file " + m_strPath + " again, so alerts still go to the file it was: " +
            std::strerror(errno);
    return false;
  }
  std::lock_guard lock(m_mutex);
  if (std::fclose(m_pOutput) != 0) m_bFailed = true; // flushes first
  m_pOutput = pNew;
  return true;
}

CAlertWriter::CThreadBuffer* CAlertWriter::OwnBuffer() const {
  CThreadBuffer* pBuffer = t_pBuffer;
  // A thread whose buffer belongs to another writer gets null, so its lines to this one go out
  // directly.
  return pBuffer && &pBuffer->m_writer == this ? pBuffer : nullptr;
}

void CAlertWriter::FlushIfFull(CThreadBuffer& buffer) {
  if (buffer.m_strPending.size() < FLUSH_SIZE) return;
  WriteLocked(buffer.m_strPending);
  buffer.m_strPending.clear();
}

void CAlertWriter::Write(std::string_view line) {
  CThreadBuffer* pBuffer = OwnBuffer();
  if (!pBuffer) {
    WriteLocked(line);
    return;
  }
  pBuffer->m_strPending.append(line);
  FlushIfFull(*pBuffer);
}

void CAlertWriter::WriteAlert(const ChangeAlertPacket& packet) {
  CThreadBuffer* pBuffer = OwnBuffer();
  if (!pBuffer) {
    WriteLocked(AlertToJsonLine(packet));
    return;
  }
  AppendAlertJsonLine(pBuffer->m_strPending, packet);
  FlushIfFull(*pBuffer);
}

void CAlertWriter::WriteLocked(std::string_view text) {
  std::lock_guard lock(m_mutex);
  // The flag is never cleared: one short write makes every later Finish return false.
  if (std::fwrite(text.data(), 1, text.size(), m_pOutput) != text.size()) m_bFailed = true;
}

bool CAlertWriter::Finish() {
  std::lock_guard lock(m_mutex);
  if (std::fflush(m_pOutput) != 0) m_bFailed = true;
  return !m_bFailed;
}

CAlertWriter::CThreadBuffer::CThreadBuffer(CAlertWriter& writer) : m_writer(writer) {
  m_strPending.reserve(FLUSH_SIZE + LINE_ROOM);
  t_pBuffer = this;
}

CAlertWriter::CThreadBuffer::~CThreadBuffer() {
  if (!m_strPending.empty()) m_writer.WriteLocked(m_strPending);
  t_pBuffer = nullptr;
}
