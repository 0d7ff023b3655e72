/*
 * Hands batches over in the order they were pushed, with one mutex and two conditions, one for
 * each side that may wait.
 */
#include "tools/host/BatchQueue.h"

bool CBatchQueue::Push(RecordBatch batch) {
  std::unique_lock lock(m_mutex);
  m_notFull.wait(lock, [this] { return m_bClosed || m_batches.size() < m_nCapacity; });
  if (m_bClosed) return false;
  m_batches.push_back(std::move(batch));
  m_notEmpty.notify_one();
  return true;
}

bool CBatchQueue::Pop(RecordBatch& batch) {
  std::unique_lock lock(m_mutex);
  m_notEmpty.wait(lock, [this] { return m_bClosed || !m_batches.empty(); });
  // Tests for emptiness, not for closing, so batches queued before Close are still handed out.
  if (m_batches.empty()) return false;
  batch = std::move(m_batches.front());
  m_batches.pop_front();
  m_notFull.notify_one();
  return true;
}

void CBatchQueue::Close() {
  std::lock_guard lock(m_mutex);
  m_bClosed = true;
  m_notEmpty.notify_all();
  m_notFull.notify_all();
}
