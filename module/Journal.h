// The spool's journal: rows of SecLog011103 that could not be stored yet,
// kept durably in a folder until they are.
//
// The folder belongs to one process at a time: opening it takes the lock of
// its file "lock" (FolderLock.h) and keeps it until the journal is
// destroyed; a second process is refused and never reads, numbers or removes
// anything there. The folder holds journal files "journal-<number>.log",
// each a sequence of entries (JournalEntry.h), the checkpoint
// (JournalCheckpoint.h) and "damaged/", where files in which damage was
// found are kept once everything readable in them is stored.
//
// A process writes only to files it created new (never one that existed),
// with numbers above every earlier one, and only through the handle it
// created them with; files are opened again by name for reading alone.
// A flush that fails poisons its file: nothing after the last flush that
// succeeded is trusted or read back, the file is closed, and the entries of
// the failed group are written once more to a new file (or reported as not
// stored). Files wholly before the checkpoint are removed.
//
// Bounded: when the files on disk would pass the limit, appending refuses
// the row. In memory it keeps, beside one entry's buffer per appending
// thread, a few bytes per damaged region until the checkpoint passes it and
// 16 bytes per failed flush for as long as it lives (a waiter on a poisoned
// file must still find it so).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/SecLogRow.h"
#include "module/JournalCheckpoint.h"
#include "module/JournalEntry.h"
#include "module/JournalScan.h"
#include "platform/DurableFile.h"
#include "platform/FolderLock.h"

// Bytes of a journal file that the reader skipped.
struct JournalDamage {
  std::filesystem::path file;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  uint64_t entries = 0; // 0 for a torn end: an entry whose append never returned
  bool bTornEnd = false;
};

class CJournal {
public:
  enum class AppendResult { Stored, Full, Failed };

  CJournal(std::filesystem::path folder, uint64_t limitBytes);
  CJournal(const CJournal&) = delete;
  CJournal& operator=(const CJournal&) = delete;

  // Opens the folder once: makes it when missing (not its parent), takes its
  // lock, refuses links and a folder others may write in, opens the
  // checkpoint. Later calls give the first answer. False with the reason in
  // Problem() when the journal cannot be used; every call then fails.
  bool Open();
  const std::string& Problem() const { return m_problem; }
  // Who holds the folder when Open found it held.
  const platform::LockHolder& Holder() const { return m_holder; }

  // Writes the entry of `row` and returns once it is on the disk. Threads
  // that append at the same time share one flush. Full when the limit would
  // be passed; Failed when the folder or a file cannot be written (the row is
  // then not in the journal, as far as this process can tell).
  AppendResult Append(const SecLogRow& row);

  // The reading side, for one thread. ReadNext gives the next entry on the
  // disk after the cursor and moves past it, past damage too; false when
  // there is none yet.
  bool ReadNext(SpooledRow& row);
  JournalPosition Cursor() const { return m_cursor; }
  // Moves the cursor back to `position` (entries read after it were not stored).
  void Rewind(JournalPosition position);
  // The damage ReadNext skipped since the last call, each region once.
  std::vector<JournalDamage> TakeDamage();
  // Records durably that every entry before `position` is stored and removes
  // the files wholly before it (the file being written too, when it is
  // stored to its end); files with damage go to damaged/. Needs no free
  // space. False when the record cannot be written.
  bool Discard(JournalPosition position);

  // Waits until an entry is appended, Wake is called or `timeout` passes.
  void WaitForAppend(std::chrono::milliseconds timeout);
  void Wake();

  // The bytes of journal files on the disk.
  uint64_t BytesOnDisk();

private:
  enum class Durability { Durable, Poisoned };

  bool OpenLocked(); // with m_mutex held
  bool CheckNoLinks();
  bool StartFile(); // with m_mutex held, no flush running
  void Poison();    // with m_mutex held, no flush running
  Durability AwaitDurable(std::unique_lock<std::mutex>& lock, uint64_t file, uint64_t end);
  // The end up to which file `number` may be read, and whether it can still grow.
  uint64_t ReadLimit(uint64_t number, bool& bActive);
  void NoteDamage(uint64_t file, const ScanStep& step);
  // Removes (or moves aside) the files before `file`; the bytes they held.
  uint64_t RemoveFilesBefore(uint64_t file);

  const std::filesystem::path m_folder;
  const uint64_t m_nLimitBytes;
  const uint64_t m_nFileBytes; // a new file is started past this size

  std::mutex m_mutex;
  std::condition_variable m_flushDone;
  std::condition_variable m_appended;
  bool m_bOpened = false;
  bool m_bUsable = false;
  std::string m_problem;
  platform::LockHolder m_holder;
  platform::CFolderLock m_lock;
  CJournalCheckpoint m_checkpoint;
  uint64_t m_nTotalBytes = 0;
  uint64_t m_nNextFile = 1; // the number of the next file this process starts
  platform::CDurableFile m_file;
  bool m_bWriting = false; // m_file is open as file m_nWriteFile
  uint64_t m_nWriteFile = 0;
  uint64_t m_nWritten = 0; // bytes of m_nWriteFile written
  uint64_t m_nDurable = 0; // bytes of m_nWriteFile on the disk
  bool m_bFlushing = false;
  // Files whose flush failed, with the end of what the last good flush covered.
  std::vector<std::pair<uint64_t, uint64_t>> m_poisoned;
  uint64_t m_nAppends = 0;
  bool m_bWake = false;
  uint64_t m_nAppendsSeen = 0; // by WaitForAppend

  // Reading side, touched by the reading thread only.
  JournalPosition m_cursor;
  platform::CDurableFile m_readFile;
  uint64_t m_nReadFile = 0; // which file m_readFile holds, when open
  std::string m_readBuffer;
  std::set<std::pair<uint64_t, uint64_t>> m_damageSeen; // (file, offset)
  std::set<uint64_t> m_damagedFiles;
  std::vector<JournalDamage> m_damage;
};

// The name of journal file `number` in a folder.
std::filesystem::path JournalFileName(const std::filesystem::path& folder, uint64_t number);

// The folder's lock file and the folder damaged files are kept in.
std::filesystem::path JournalLockName(const std::filesystem::path& folder);
std::filesystem::path DamagedFolderName(const std::filesystem::path& folder);

// What lies in `folder` after the checkpoint, read without changing
// anything; any process may call it.
struct JournalContents {
  uint64_t entries = 0;        // whole entries: rows still waiting
  uint64_t damagedEntries = 0; // entries in damaged regions, as counted by JournalScan.h
  uint64_t damagedBytes = 0;
  uint64_t damagedFilesKept = 0; // files in damaged/
  std::vector<std::string> links; // names in the folder that are links: refused at load
};
JournalContents InspectJournal(const std::filesystem::path& folder);

// How many whole entries in `folder` lie after the checkpoint.
uint64_t CountWaitingEntries(const std::filesystem::path& folder);

// The bytes of journal files in `folder` after the checkpoint, from their
// sizes alone: 0 when nothing waits. A torn end counts until the replay has
// passed it.
uint64_t WaitingBytes(const std::filesystem::path& folder);
