/*
 * Stores rows durably in numbered files of one folder until they have been replayed. Append
 * encodes a row, writes it to the newest file and returns once a flush covers it, with one flush
 * serving several threads. ReadNext walks a cursor through the files in number order, Rewind moves
 * it back, and Discard records how far replay has come and deletes the files before that. The
 * mutex guards the writing side and the counters; the read file is used outside it, so one thread
 * at a time must drive ReadNext, Rewind and Discard.
 */
#include "module/Journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "module/Crc32.h"

namespace {

constexpr char kFilePrefix[] = "journal-";
constexpr char kFileSuffix[] = ".log";
constexpr char kReplayedName[] = "replayed";
// Two 8-byte numbers and a 4-byte checksum.
constexpr size_t kReplayedBytes = 20; // file, offset, CRC-32 of the 16 bytes before

// A file is closed and a new one started past this share of the limit, so
// that replayed entries give their space back, within these bounds.
constexpr uint64_t kSmallestFileBytes = 64u << 10;
constexpr uint64_t kLargestFileBytes = 64u << 20;

std::optional<uint64_t> FileNumber(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const size_t prefix = sizeof kFilePrefix - 1;
  const size_t suffix = sizeof kFileSuffix - 1;
  // Using <= demands at least one character between prefix and suffix.
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kFilePrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kFileSuffix) != 0) {
    return std::nullopt;
  }
  uint64_t number = 0;
  const char* first = name.data() + prefix;
  const char* last = name.data() + name.size() - suffix;
  const auto [end, error] = std::from_chars(first, last, number);
  // Rejects a number that overflows 64 bits, and names such as journal-12x.log where digits do not
  // reach the suffix.
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

struct JournalFile {
  uint64_t number;
  uint64_t bytes;
};

// The folder's journal files, in order of their numbers.
std::vector<JournalFile> ListFiles(const std::filesystem::path& folder) {
  std::vector<JournalFile> files;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::optional<uint64_t> number = FileNumber(item.path());
    if (!number) continue;
    std::error_code sizeError;
    const uint64_t bytes = item.file_size(sizeError);
    files.push_back({*number, sizeError ? 0 : bytes});
  }
  std::sort(files.begin(), files.end(), [](const JournalFile& a, const JournalFile& b) { return a.number < b.number; });
  return files;
}

// The size of the whole entry at `offset` of `file`, read into `buffer` (and
// decoded into `row` when given), when it lies before `limit`.
std::optional<size_t> ReadEntryAt(const platform::CDurableFile& file, uint64_t offset, uint64_t limit,
                                  std::string& buffer, SpooledRow* row) {
  // Both length checks come before the read they protect, so a torn entry, or one not yet durable
  // in the active file, counts as no entry.
  if (offset + kEntryHeaderBytes > limit) return std::nullopt;
  char header[kEntryHeaderBytes];
  if (file.ReadAt(offset, header, sizeof header) != static_cast<int64_t>(sizeof header)) return std::nullopt;
  const std::optional<uint32_t> payload = PayloadSize(header);
  if (!payload || offset + kEntryHeaderBytes + *payload > limit) return std::nullopt;
  buffer.resize(kEntryHeaderBytes + *payload);
  if (file.ReadAt(offset, buffer.data(), buffer.size()) != static_cast<int64_t>(buffer.size())) return std::nullopt;
  return DecodeEntry(buffer.data(), buffer.size(), row);
}

} // namespace

std::filesystem::path JournalFileName(const std::filesystem::path& folder, uint64_t number) {
  std::string digits = std::to_string(number);
  // Twenty digits hold the largest 64-bit number, so names sort in the same order as their
  // numbers; 7 gets nineteen leading zeros.
  digits.insert(0, 20 - std::min<size_t>(20, digits.size()), '0');
  return folder / (kFilePrefix + digits + kFileSuffix);
}

JournalPosition ReadReplayedPosition(const std::filesystem::path& folder) {
  platform::CDurableFile file;
  unsigned char bytes[kReplayedBytes];
  // A missing, short or damaged record gives the default position, so replay begins again at the
  // start and may repeat rows rather than skip them.
  if (!file.OpenToRead(folder / kReplayedName) || file.ReadAt(0, bytes, sizeof bytes) != kReplayedBytes) return {};
  uint32_t crc;
  std::memcpy(&crc, bytes + 16, sizeof crc);
  if (crc != Crc32(bytes, 16)) return {};
  JournalPosition position;
  std::memcpy(&position.file, bytes, 8);
  std::memcpy(&position.offset, bytes + 8, 8);
  return position;
}

uint64_t CountWaitingEntries(const std::filesystem::path& folder) {
  const JournalPosition replayed = ReadReplayedPosition(folder);
  uint64_t waiting = 0;
  std::string buffer;
  for (const JournalFile& listed : ListFiles(folder)) {
    if (listed.number < replayed.file) continue;
    platform::CDurableFile file;
    if (!file.OpenToRead(JournalFileName(folder, listed.number))) continue;
    const int64_t size = file.Size();
    // The stored offset applies to the file it names; later files count from their start.
    uint64_t offset = listed.number == replayed.file ? replayed.offset : 0;
    const uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(size, 0));
    while (const std::optional<size_t> entry = ReadEntryAt(file, offset, limit, buffer, nullptr)) {
      offset += *entry;
      ++waiting;
    }
  }
  return waiting;
}

uint64_t WaitingBytes(const std::filesystem::path& folder) {
  const JournalPosition replayed = ReadReplayedPosition(folder);
  uint64_t waiting = 0;
  for (const JournalFile& listed : ListFiles(folder)) {
    if (listed.number < replayed.file) continue;
    const uint64_t start = listed.number == replayed.file ? replayed.offset : 0;
    // The comparison keeps the unsigned subtraction from wrapping: 1000 bytes with 300 replayed
    // leave 700, while 100 listed bytes against offset 300 leave 0.
    waiting += listed.bytes > start ? listed.bytes - start : 0;
  }
  return waiting;
}

// A file gets an eighth of the limit within the bounds: a limit of 256 MiB gives 32 MiB, one of
// 100 KiB gives the minimum of 64 KiB.
CJournal::CJournal(std::filesystem::path folder, uint64_t limitBytes)
    : m_folder(std::move(folder)), m_nLimitBytes(limitBytes),
      m_nFileBytes(std::clamp<uint64_t>(limitBytes / 8, kSmallestFileBytes, kLargestFileBytes)) {}

bool CJournal::EnsureOpen() {
  if (m_bOpened) return m_bUsable;
  // Set before the work, so the folder is examined once and a failed setup is not tried again.
  m_bOpened = true;
  std::error_code error;
  std::filesystem::create_directories(m_folder, error);
  if (!std::filesystem::is_directory(m_folder, error)) return false;
  const JournalPosition replayed = ReadReplayedPosition(m_folder);
  uint64_t last = 0;
  for (const JournalFile& file : ListFiles(m_folder)) {
    m_nTotalBytes += file.bytes;
    last = file.number;
  }
  // A new file must not fall before the replayed position, where it would be skipped. With
  // position file 5 and an empty folder, the next file is 5, not 1. Files from earlier runs are
  // never appended to.
  m_nNextFile = std::max(last + 1, std::max<uint64_t>(replayed.file, 1));
  m_cursor = replayed;
  if (m_cursor.file == 0) m_cursor.file = 1;
  m_bUsable = true;
  return true;
}

bool CJournal::StartFile() {
  if (m_bWriting) {
    if (!m_file.Flush()) return false;
    // The flush covered every entry so far, so threads still waiting for one of them are satisfied
    // although their file is closed.
    m_nFlushedAppends = m_nAppends;
    m_file.Close();
    m_bWriting = false;
  }
  const uint64_t number = m_nNextFile;
  if (!m_file.Open(JournalFileName(m_folder, number))) return false;
  // The number is used up only when the open succeeded; a failed one is tried again with the same
  // number.
  ++m_nNextFile;
  m_bWriting = true;
  m_nWriteFile = number;
  m_nWritten = 0;
  m_nDurable = 0;
  return true;
}

CJournal::AppendResult CJournal::Append(const SecLogRow& row) {
  // Encoding happens before the lock is taken, and the buffer keeps its capacity for the thread's
  // next row.
  thread_local std::string t_entry;
  t_entry.clear();
  EncodeEntry(row, t_entry);

  std::unique_lock<std::mutex> lock(m_mutex);
  if (!EnsureOpen()) return AppendResult::Failed;
  // The total includes replayed entries until their file is deleted, so Full can clear only after
  // a Discard.
  if (m_nTotalBytes + t_entry.size() > m_nLimitBytes) return AppendResult::Full;
  if (!m_bWriting || m_nWritten >= m_nFileBytes) {
    // A flush running outside the lock uses the open file: it is not replaced then.
    m_flushDone.wait(lock, [this] { return !m_bFlushing; });
    // Asked again because the wait releases the lock, and another thread may have started the new
    // file meanwhile.
    if ((!m_bWriting || m_nWritten >= m_nFileBytes) && !StartFile()) return AppendResult::Failed;
  }
  if (!m_file.Append(t_entry.data(), t_entry.size())) {
    m_file.Truncate(m_nWritten); // a part of the entry would hide every later one
    return AppendResult::Failed;
  }
  m_nWritten += t_entry.size();
  m_nTotalBytes += t_entry.size();
  // The entry's ticket. If 5 is being flushed while 6 and 7 are written, the thread of 6 can then
  // flush up to 7, and the thread of 7 returns without a flush of its own.
  const uint64_t mine = ++m_nAppends;
  while (m_nFlushedAppends < mine) {
    if (m_bFlushing) {
      m_flushDone.wait(lock);
      continue;
    }
    // This thread flushes for every entry written so far.
    m_bFlushing = true;
    // Taken before unlocking: entries appended during the flush may not be covered by it and must
    // wait for another.
    const uint64_t upTo = m_nAppends;
    const uint64_t end = m_nWritten;
    lock.unlock();
    const bool flushed = m_file.Flush();
    lock.lock();
    m_bFlushing = false;
    if (flushed) {
      m_nFlushedAppends = std::max(m_nFlushedAppends, upTo);
      // The file cannot change while m_bFlushing is set, so this end still belongs to the file
      // being written.
      m_nDurable = std::max(m_nDurable, end);
    }
    m_flushDone.notify_all();
    if (!flushed) return AppendResult::Failed;
  }
  m_appended.notify_all();
  return AppendResult::Stored;
}

bool CJournal::ReadNext(SpooledRow& row) {
  for (;;) {
    uint64_t limit = 0;
    bool active = false;
    {
      // Held just to choose the limit, so disk reads do not hold up appending threads.
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (!EnsureOpen()) return false;
      if (m_bWriting && m_cursor.file == m_nWriteFile) {
        // The active file is read only as far as it is flushed, so no row is replayed that a crash
        // could still take away.
        limit = m_nDurable;
        active = true;
      } else if (m_cursor.file >= (m_bWriting ? m_nWriteFile : m_nNextFile)) {
        return false; // not started yet
      }
    }
    if (!m_readFile.IsOpen() || m_nReadFile != m_cursor.file) {
      m_readFile.Close();
      if (!m_readFile.OpenToRead(JournalFileName(m_folder, m_cursor.file))) {
        if (active) return false;
        m_cursor = {m_cursor.file + 1, 0}; // removed, or never written
        continue;
      }
      m_nReadFile = m_cursor.file;
    }
    // A closed file no longer grows, so its size on disk is the limit.
    if (!active) limit = static_cast<uint64_t>(std::max<int64_t>(m_readFile.Size(), 0));
    const std::optional<size_t> entry = ReadEntryAt(m_readFile, m_cursor.offset, limit, m_readBuffer, &row);
    if (entry) {
      m_cursor.offset += *entry;
      return true;
    }
    if (active) return false;
    // The end of a closed file, or its torn last entry: the next file goes on.
    m_readFile.Close();
    m_cursor = {m_cursor.file + 1, 0};
  }
}

void CJournal::Rewind(JournalPosition position) {
  m_cursor = position;
  // Closed so that the next read opens the file the new position names.
  m_readFile.Close();
}

bool CJournal::Discard(JournalPosition position) {
  {
    // A file this process writes, stored to its end, is closed so that its
    // space comes back; the next append starts a new one.
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Equal offsets mean no entry follows the replayed ones. With 900 bytes written to file 3,
    // position {3, 900} becomes {4, 0}, and file 3 can be deleted below.
    if (m_bWriting && !m_bFlushing && position.file == m_nWriteFile && position.offset == m_nWritten) {
      m_file.Close();
      m_bWriting = false;
      position = {position.file + 1, 0};
      m_cursor = position;
      m_readFile.Close();
    }
  }
  unsigned char bytes[kReplayedBytes];
  std::memcpy(bytes, &position.file, 8);
  std::memcpy(bytes + 8, &position.offset, 8);
  const uint32_t crc = Crc32(bytes, 16);
  std::memcpy(bytes + 16, &crc, sizeof crc);
  // The position is stored before files are deleted. In the other order, a stop in between could
  // leave an old offset that a later run applies to a new file with the same number, skipping its
  // first rows.
  if (!platform::ReplaceFileDurably(m_folder / kReplayedName, bytes, sizeof bytes)) return false;
  RemoveFilesBefore(position.file);
  return true;
}

void CJournal::RemoveFilesBefore(uint64_t file) {
  for (const JournalFile& listed : ListFiles(m_folder)) {
    // The list is sorted, so no later file can qualify.
    if (listed.number >= file) break;
    std::error_code error;
    if (std::filesystem::remove(JournalFileName(m_folder, listed.number), error)) {
      const std::lock_guard<std::mutex> lock(m_mutex);
      // Counted down only after a successful removal; a file that could not be removed still takes
      // up space and is tried again by the next Discard.
      m_nTotalBytes -= std::min(m_nTotalBytes, listed.bytes);
    }
  }
}

void CJournal::WaitForAppend(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Comparing with the count seen last time notices appends made between two calls, and m_bWake
  // likewise keeps a Wake that came before the wait.
  m_appended.wait_for(lock, timeout, [this] { return m_bWake || m_nAppends != m_nAppendsSeen; });
  m_nAppendsSeen = m_nAppends;
  m_bWake = false;
}

void CJournal::Wake() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_bWake = true;
  m_appended.notify_all();
}

uint64_t CJournal::BytesOnDisk() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Opening first counts files left by an earlier run, even before the first append.
  EnsureOpen();
  return m_nTotalBytes;
}
