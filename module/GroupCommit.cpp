#include "module/GroupCommit.h"

#include <array>
#include <condition_variable>
#include <mutex>

#include "db/Database.h"
#include "db/FailureReason.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"

namespace {

// One call's row while it waits, on that call's stack.
struct CWaitingRow {
  const SecLogRow* m_pRow;
  CWaitingRow* m_pNext = nullptr;
  bool m_bDone = false; // under the queue's mutex
  GroupedRow m_result{RowOutcome::NotTried, {}};
};

// The calls waiting for a leader, oldest first, and whether a leader is
// storing a batch now.
struct CQueue {
  std::mutex m_mutex;
  std::condition_variable m_done;
  CWaitingRow* m_pHead = nullptr;
  CWaitingRow* m_pTail = nullptr;
  size_t m_nWaiting = 0;
  bool m_bLeading = false;
};

CQueue g_queue;

size_t TextUnits(const SecLogRow& row) {
  return row.Id.size() + row.MachineID.size() + row.MachineGroupID.size() + row.MachineIP.size() +
         row.UserId.size() + row.UserGroupId.size() + row.ModDetails.size() + row.AddTime.size();
}

void RollbackIgnoringErrors(SAConnection& connection) {
  try {
    connection.Rollback();
  } catch (const SAException&) {
  }
}

void SetFailure(GroupedRow& result, const SAConnection& connection) {
  result.outcome = connection.isLost() ? RowOutcome::Lost : RowOutcome::Refused;
  result.reason = FailureReasonText(connection);
}

// Each row alone, one transaction each, as the row writer without group
// commit stores it.
void StoreOneByOne(CWaitingRow* const* rows, size_t count, SAConnection& connection) {
  SACommand command(&connection, SAString(), SA_CmdUnknown);
  for (size_t i = 0; i < count; ++i) {
    const std::array<SqlParam, 12> params = SecLogParams(*rows[i]->m_pRow);
    if (ExecuteSql(&command, INSERT_SEC_LOG_TEXT, params, &connection) == 1) {
      rows[i]->m_result.outcome = RowOutcome::Stored;
    } else {
      SetFailure(rows[i]->m_result, connection);
    }
  }
}

// Gives every row of the batch its outcome (written to the rows, outside the
// queue's mutex: their owners read them only after m_bDone).
void StoreBatch(CWaitingRow* const* rows, size_t count, SAConnection& connection) {
  if (count == 1) return StoreOneByOne(rows, count, connection);
  std::array<SqlParam, 12 * MAX_BATCH_ROWS> params;
  for (size_t i = 0; i < count; ++i) {
    const std::array<SqlParam, 12> row = SecLogParams(*rows[i]->m_pRow);
    std::copy(row.begin(), row.end(), params.begin() + 12 * i);
  }
  SACommand command(&connection, SAString(), SA_CmdUnknown);
  const std::span<const SqlParam> bound(params.data(), 12 * count);
  if (ExecuteSql(&command, SecLogBatchStatement(count), bound, &connection) == 1) {
    for (size_t i = 0; i < count; ++i) rows[i]->m_result.outcome = RowOutcome::Stored;
    return;
  }
  if (!connection.isLost()) return StoreOneByOne(rows, count, connection);
  for (size_t i = 0; i < count; ++i) SetFailure(rows[i]->m_result, connection);
}

// Takes the batch from the queue's head. REQUIRES: the mutex is held.
size_t TakeBatch(CWaitingRow** rows) {
  size_t count = 0;
  size_t units = 0;
  while (g_queue.m_pHead && count < MAX_BATCH_ROWS) {
    const size_t rowUnits = TextUnits(*g_queue.m_pHead->m_pRow);
    if (count > 0 && units + rowUnits > BATCH_TEXT_UNITS) break;
    units += count > 0 ? rowUnits : 0;
    rows[count++] = g_queue.m_pHead;
    g_queue.m_pHead = g_queue.m_pHead->m_pNext;
  }
  if (!g_queue.m_pHead) g_queue.m_pTail = nullptr;
  g_queue.m_nWaiting -= count;
  return count;
}

// Stores the batch at the queue's head on `connection`, without the mutex
// while the server works, and wakes the batch's callers.
void Lead(std::unique_lock<std::mutex>& lock, SAConnection& connection) {
  CWaitingRow* rows[MAX_BATCH_ROWS];
  const size_t count = TakeBatch(rows);
  g_queue.m_bLeading = true;
  lock.unlock();
  const auto release = [&] {
    lock.lock();
    for (size_t i = 0; i < count; ++i) rows[i]->m_bDone = true;
    g_queue.m_bLeading = false;
    g_queue.m_done.notify_all();
  };
  try {
    StoreBatch(rows, count, connection);
  } catch (...) {
    // Rows without an outcome stay NotTried, and their callers store them on
    // their own connections; what this transaction held must not be
    // committed later by the connection's next user.
    RollbackIgnoringErrors(connection);
    release();
    throw;
  }
  release();
}

} // namespace

GroupedRow StoreInGroup(const SecLogRow& row, SAConnection& connection) {
  CWaitingRow me{&row};
  std::unique_lock<std::mutex> lock(g_queue.m_mutex);
  (g_queue.m_pTail ? g_queue.m_pTail->m_pNext : g_queue.m_pHead) = &me;
  g_queue.m_pTail = &me;
  ++g_queue.m_nWaiting;
  while (!me.m_bDone) {
    if (!g_queue.m_bLeading && g_queue.m_pHead == &me) {
      Lead(lock, connection);
    } else {
      g_queue.m_done.wait(lock);
    }
  }
  return std::move(me.m_result);
}

size_t GroupCommitWaitingRows() {
  const std::lock_guard<std::mutex> lock(g_queue.m_mutex);
  return g_queue.m_nWaiting;
}
