// The thread that stores the journal's rows in the database, in order, on a
// connection of its own made from the module's settings.
//
// Rows go in batches, one transaction each; a batch's entries are discarded
// from the journal only after its commit. While the database cannot be
// reached the thread waits between attempts (from 100 ms, doubling up to
// 2 s). A duplicate Id means the row was committed before: it is counted
// apart from the rows the replay inserted. A row refused for its content is
// reported and dropped (it would be refused forever). Damage the journal
// skipped is reported once per region (SpoolTexts.h).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ModulePin.h"

class CJournal;
class SAConnection;

class CSpoolReplay {
public:
  static constexpr size_t BATCH_ROWS = 256;

  explicit CSpoolReplay(CJournal& journal);
  ~CSpoolReplay(); // REQUIRES: stopped
  CSpoolReplay(const CSpoolReplay&) = delete;
  CSpoolReplay& operator=(const CSpoolReplay&) = delete;

  void Start();
  // Asks the thread to end and waits until it has.
  void Stop();
  // Asks the thread to end.
  void Signal();
  bool Running() const { return m_thread.joinable(); }

private:
  void Run();
  struct BatchCounts {
    size_t rows = 0;     // read from the journal and settled
    size_t inserted = 0; // of them, stored by this batch
    size_t held = 0;     // of them, already in the table
  };
  // Stores the next batch. False when the database could not take it (the
  // journal's cursor is then back where the batch began).
  bool StoreBatch(SAConnection& connection, BatchCounts& counts);
  // Says once per run of failures that the checkpoint could not be written.
  void NoteDiscard(bool bRecorded);
  // Waits `delay` or until asked to end; true when asked to end.
  bool WaitOrStop(std::chrono::milliseconds delay);

  CJournal& m_journal;
  std::thread m_thread;
  platform::CModulePin m_pin;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_bStop = false;
  bool m_bCheckpointFailing = false; // the replay thread's own
};
