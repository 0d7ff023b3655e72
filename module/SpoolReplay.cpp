#include "module/SpoolReplay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/SecLogRow.h"
#include "module/DbSettings.h"
#include "module/Journal.h"
#include "module/operator/SpoolTexts.h"
#include "platform/DebugOutput.h"
#include "saclient/SAClient.h"

namespace {

// The server's error numbers the replay tells apart.
constexpr int32_t DUPLICATE_KEY = 1062;    // ER_DUP_ENTRY
constexpr int32_t LOCK_WAIT_TIMEOUT = 1205; // ER_LOCK_WAIT_TIMEOUT
constexpr int32_t DEADLOCK = 1213;        // ER_LOCK_DEADLOCK, also a cluster's certification conflict

constexpr std::chrono::milliseconds FIRST_DELAY{100};
constexpr std::chrono::milliseconds LONGEST_DELAY{2000};
// How long the thread sleeps when the journal is empty, unless an append wakes it.
constexpr std::chrono::milliseconds IDLE_WAIT{1000};

// An address inside this library, to pin it by.
const char PIN_ANCHOR = 0;

// Errors after which the batch is tried again later: the session is gone, or
// the server rolled the transaction back (a deadlock, a lock wait timeout, a
// cluster's certification conflict).
bool IsRetryable(const SAException& error, const SAConnection& connection) {
  const int32_t code = error.ErrorNumber();
  return connection.isLost() || !connection.isConnected() || code == DEADLOCK || code == LOCK_WAIT_TIMEOUT ||
         code == SAException::CLIENT_LAYER_ERROR;
}

// `text`, `count` in decimal, then `rest`: one debugger text.
void SayCount(std::u16string_view text, uint64_t count, std::u16string_view rest) {
  std::u16string line(text);
  for (const char digit : std::to_string(count)) line.push_back(static_cast<char16_t>(digit));
  line += rest;
  platform::OutputDebugString(line.c_str());
}

std::u16string Decimal(uint64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

void ReportDamage(const std::vector<JournalDamage>& damage) {
  for (const JournalDamage& region : damage) {
    const std::u16string where = u" in " + region.file.u16string() + u" at offset " + Decimal(region.offset);
    if (region.bTornEnd) {
      SayCount(TORN_END_TEXT, region.bytes, u" bytes" + where);
    } else {
      SayCount(DAMAGED_TEXT, region.entries,
               where + u", " + Decimal(region.bytes) + u" bytes; the file is kept in " +
                   DamagedFolderName(region.file.parent_path()).u16string());
    }
  }
}

void RollbackQuietly(SAConnection& connection) {
  try {
    connection.Rollback();
  } catch (const SAException&) {
  }
}

} // namespace

CSpoolReplay::CSpoolReplay(CJournal& journal) : m_journal(journal) {}

CSpoolReplay::~CSpoolReplay() = default;

void CSpoolReplay::Start() {
  if (m_thread.joinable()) return;
  m_bStop = false;
  m_pin.Pin(&PIN_ANCHOR);
  m_thread = std::thread([this] { Run(); });
}

void CSpoolReplay::Signal() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  m_journal.Wake();
}

void CSpoolReplay::Stop() {
  if (!m_thread.joinable()) return;
  Signal();
  m_thread.join();
  m_pin.Release();
}

bool CSpoolReplay::WaitOrStop(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_wake.wait_for(lock, delay, [this] { return m_bStop; });
}

void CSpoolReplay::NoteDiscard(bool bRecorded) {
  if (!bRecorded && !m_bCheckpointFailing) platform::OutputDebugString(std::u16string(CHECKPOINT_FAILED_TEXT).c_str());
  m_bCheckpointFailing = !bRecorded;
}

bool CSpoolReplay::StoreBatch(SAConnection& connection, BatchCounts& counts) {
  const JournalPosition start = m_journal.Cursor();
  std::vector<SpooledRow> rows;
  SpooledRow row;
  while (rows.size() < BATCH_ROWS && m_journal.ReadNext(row)) rows.push_back(std::move(row));
  ReportDamage(m_journal.TakeDamage());
  counts = {};
  if (rows.empty()) {
    // Past the end of a file, or past damage, with nothing after it: what
    // was read can go.
    const JournalPosition end = m_journal.Cursor();
    if (end.file != start.file || end.offset != start.offset) NoteDiscard(m_journal.Discard(end));
    return true;
  }

  const auto failed = [&] {
    RollbackQuietly(connection);
    m_journal.Rewind(start);
    return false;
  };
  if (!connection.isConnected() &&
      ConnectDb(&connection, g_dbSettings.addr, g_dbSettings.user, g_dbSettings.pass, g_dbSettings.port,
                g_dbSettings.tls, g_dbSettings.ca) == 0) {
    return failed();
  }
  try {
    SACommand command(&connection, INSERT_SEC_LOG_STATEMENT, SA_CmdUnknown);
    for (const SpooledRow& spooled : rows) {
      const SecLogRow view = spooled.View();
      try {
        command.setCommandText(INSERT_SEC_LOG_STATEMENT, SA_CmdUnknown);
        BindParams(command, SecLogParams(view));
        command.Execute();
        ++counts.inserted;
      } catch (const SAException& error) {
        if (error.ErrorNumber() == DUPLICATE_KEY) { // committed before
          ++counts.held;
          continue;
        }
        if (IsRetryable(error, connection)) return failed();
        platform::OutputDebugString(std::u16string(REPLAY_REFUSED_TEXT).c_str());
        platform::OutputDebugString(CSecLogInsertText(view).View());
      }
    }
    connection.Commit();
  } catch (const SAException&) {
    return failed();
  }
  // Were the record of this lost, the batch would be stored again: its rows
  // then meet their own Ids, which counts as stored.
  NoteDiscard(m_journal.Discard(m_journal.Cursor()));
  counts.rows = rows.size();
  return true;
}

void CSpoolReplay::Run() {
  SAConnection connection;
  std::chrono::milliseconds delay = FIRST_DELAY;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bStop) break;
    }
    BatchCounts counts;
    if (!StoreBatch(connection, counts)) {
      if (WaitOrStop(delay)) break;
      delay = std::min(delay * 2, LONGEST_DELAY);
      continue;
    }
    delay = FIRST_DELAY;
    if (counts.rows == 0) {
      m_journal.WaitForAppend(IDLE_WAIT);
      continue;
    }
    SayCount(REPLAYED_TEXT, counts.inserted, u"");
    if (counts.held > 0) SayCount(REPLAY_HELD_TEXT, counts.held, u"");
  }
  connection.Disconnect();
}
