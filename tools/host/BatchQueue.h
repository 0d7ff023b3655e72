// A bounded queue of record batches between the reader and the workers.
// Records travel in batches so the queue's lock is taken once per batch, not
// once per message; the bound keeps a fast reader from filling memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "tools/host/RecordBody.h"

using RecordBatch = std::vector<CRecordBody>;

class CBatchQueue {
public:
  explicit CBatchQueue(size_t capacity) : m_nCapacity(capacity) {}

  // Waits while the queue is full. Returns false, dropping the batch, once the
  // queue is closed.
  bool Push(RecordBatch batch);

  // Waits for a batch; false once the queue is closed and empty.
  bool Pop(RecordBatch& batch);

  // No more batches; waiting readers and writers wake up.
  void Close();

private:
  const size_t m_nCapacity;
  std::mutex m_mutex;
  std::condition_variable m_notEmpty;
  std::condition_variable m_notFull;
  std::deque<RecordBatch> m_batches;
  bool m_bClosed = false;
};
