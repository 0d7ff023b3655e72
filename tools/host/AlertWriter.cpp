#include "tools/host/AlertWriter.h"

namespace {

thread_local CAlertWriter::CThreadBuffer* t_pBuffer = nullptr;

} // namespace

void CAlertWriter::Write(std::string_view line) {
  CThreadBuffer* pBuffer = t_pBuffer;
  if (pBuffer && &pBuffer->m_writer == this) {
    pBuffer->m_strPending.append(line);
    if (pBuffer->m_strPending.size() >= kFlushSize) {
      WriteLocked(pBuffer->m_strPending);
      pBuffer->m_strPending.clear();
    }
    return;
  }
  WriteLocked(line);
}

void CAlertWriter::WriteLocked(std::string_view text) {
  std::lock_guard lock(m_mutex);
  if (std::fwrite(text.data(), 1, text.size(), m_pOutput) != text.size()) m_bFailed = true;
}

bool CAlertWriter::Finish() {
  std::lock_guard lock(m_mutex);
  if (std::fflush(m_pOutput) != 0) m_bFailed = true;
  return !m_bFailed;
}

CAlertWriter::CThreadBuffer::CThreadBuffer(CAlertWriter& writer) : m_writer(writer) {
  m_strPending.reserve(kFlushSize + 4096);
  t_pBuffer = this;
}

CAlertWriter::CThreadBuffer::~CThreadBuffer() {
  if (!m_strPending.empty()) m_writer.WriteLocked(m_strPending);
  t_pBuffer = nullptr;
}
