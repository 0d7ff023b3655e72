// The spool's journal: rows of SecLog011103 that could not be stored yet,
// kept durably in a folder until they are.
//
// The folder holds journal files "journal-<number>.log", each a sequence of
// entries (JournalEntry.h), and "replayed", the position up to which entries
// are stored in the database. A process writes only to files it created, with
// numbers above every earlier one, so the torn end of a file left by an
// earlier process is never written after: reading a file stops at its first
// entry that is not whole, and goes on in the next file. Files wholly before
// the replayed position are removed.
//
// Bounded: when the files on disk would pass the limit, appending refuses the
// row. The journal assumes one process uses its folder at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "db/SecLogRow.h"
#include "module/JournalEntry.h"
#include "platform/DurableFile.h"

struct JournalPosition {
  uint64_t file = 0;   // journal file number
  uint64_t offset = 0; // byte offset in it
};

class CJournal {
public:
  enum class AppendResult { Stored, Full, Failed };

  CJournal(std::filesystem::path folder, uint64_t limitBytes);
  CJournal(const CJournal&) = delete;
  CJournal& operator=(const CJournal&) = delete;

  // Writes the entry of `row` and returns once it is on the disk. Threads
  // that append at the same time share one flush. Full when the limit would
  // be passed; Failed when the folder or a file cannot be written (the row is
  // then not in the journal).
  AppendResult Append(const SecLogRow& row);

  // The reading side, for one thread. ReadNext gives the next entry on the
  // disk after the cursor and moves past it; false when there is none yet.
  bool ReadNext(SpooledRow& row);
  JournalPosition Cursor() const { return m_cursor; }
  // Moves the cursor back to `position` (entries read after it were not stored).
  void Rewind(JournalPosition position);
  // Records durably that every entry before `position` is stored and removes
  // the files wholly before it (the file being written too, when it is
  // stored to its end). False when the record cannot be written.
  bool Discard(JournalPosition position);

  // Waits until an entry is appended, Wake is called or `timeout` passes.
  void WaitForAppend(std::chrono::milliseconds timeout);
  void Wake();

  // The bytes of journal files on the disk.
  uint64_t BytesOnDisk();

private:
  bool EnsureOpen(); // with m_mutex held
  bool StartFile();  // with m_mutex held, no flush running
  void RemoveFilesBefore(uint64_t file);

  const std::filesystem::path m_folder;
  const uint64_t m_nLimitBytes;
  const uint64_t m_nFileBytes; // a new file is started past this size

  std::mutex m_mutex;
  std::condition_variable m_flushDone;
  std::condition_variable m_appended;
  bool m_bOpened = false;
  bool m_bUsable = false;
  uint64_t m_nTotalBytes = 0;
  uint64_t m_nNextFile = 1; // the number of the next file this process starts
  platform::CDurableFile m_file;
  bool m_bWriting = false; // m_file is open as file m_nWriteFile
  uint64_t m_nWriteFile = 0;
  uint64_t m_nWritten = 0; // bytes of m_nWriteFile written
  uint64_t m_nDurable = 0; // bytes of m_nWriteFile on the disk
  uint64_t m_nAppends = 0;
  uint64_t m_nFlushedAppends = 0;
  bool m_bFlushing = false;
  bool m_bWake = false;
  uint64_t m_nAppendsSeen = 0; // by WaitForAppend

  // Reading side, touched by the reading thread only.
  JournalPosition m_cursor;
  platform::CDurableFile m_readFile;
  uint64_t m_nReadFile = 0; // which file m_readFile holds, when open
  std::string m_readBuffer;
};

// The name of journal file `number` in a folder.
std::filesystem::path JournalFileName(const std::filesystem::path& folder, uint64_t number);

// The position recorded in `folder`, or the start when there is none.
JournalPosition ReadReplayedPosition(const std::filesystem::path& folder);

// How many whole entries in `folder` lie after the replayed position: rows
// still waiting. Reads the files; any process may call it.
uint64_t CountWaitingEntries(const std::filesystem::path& folder);

// The bytes of journal files in `folder` after the replayed position, from
// their sizes alone: 0 when nothing waits. A torn end counts until the
// replay has passed it.
uint64_t WaitingBytes(const std::filesystem::path& folder);
