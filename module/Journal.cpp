#include "module/Journal.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "module/JournalScan.h"
#include "platform/PrivateFolder.h"

namespace {

constexpr char FILE_PREFIX[] = "journal-";
constexpr char FILE_SUFFIX[] = ".log";
constexpr char LOCK_NAME[] = "lock";
constexpr char DAMAGED_NAME[] = "damaged";

// A file is closed and a new one started past this share of the limit, so
// that replayed entries give their space back, within these bounds.
constexpr uint64_t SMALLEST_FILE_BYTES = 64u << 10;
constexpr uint64_t LARGEST_FILE_BYTES = 64u << 20;

// Numbers tried past one that exists already when a file is started.
constexpr int CREATE_TRIES = 16;

std::optional<uint64_t> FileNumber(const std::filesystem::path& path) {
  const std::string name = PathText(path.filename());
  const size_t prefix = sizeof FILE_PREFIX - 1;
  const size_t suffix = sizeof FILE_SUFFIX - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, FILE_PREFIX) != 0 ||
      name.compare(name.size() - suffix, suffix, FILE_SUFFIX) != 0) {
    return std::nullopt;
  }
  uint64_t number = 0;
  const char* first = name.data() + prefix;
  const char* last = name.data() + name.size() - suffix;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

struct JournalFile {
  uint64_t number;
  uint64_t bytes;
};

// The folder's journal files that are plain files, in order of their numbers.
std::vector<JournalFile> ListFiles(const std::filesystem::path& folder) {
  std::vector<JournalFile> files;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::optional<uint64_t> number = FileNumber(item.path());
    std::error_code typeError;
    if (!number || !item.is_regular_file(typeError) || item.is_symlink(typeError)) continue;
    std::error_code sizeError;
    const uint64_t bytes = item.file_size(sizeError);
    files.push_back({*number, sizeError ? 0 : bytes});
  }
  std::sort(files.begin(), files.end(), [](const JournalFile& a, const JournalFile& b) { return a.number < b.number; });
  return files;
}

bool IsJournalName(const std::filesystem::path& name) {
  const std::string text = PathText(name.filename());
  return FileNumber(name).has_value() || text == LOCK_NAME || text == CHECKPOINT_NAME || text == DAMAGED_NAME;
}

} // namespace

std::filesystem::path JournalFileName(const std::filesystem::path& folder, uint64_t number) {
  std::string digits = std::to_string(number);
  digits.insert(0, 20 - std::min<size_t>(20, digits.size()), '0');
  return folder / (FILE_PREFIX + digits + FILE_SUFFIX);
}

std::filesystem::path JournalLockName(const std::filesystem::path& folder) { return folder / LOCK_NAME; }

std::filesystem::path DamagedFolderName(const std::filesystem::path& folder) { return folder / DAMAGED_NAME; }

JournalContents InspectJournal(const std::filesystem::path& folder) {
  JournalContents contents;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    std::error_code typeError;
    if (IsJournalName(item.path()) && (item.is_symlink(typeError) || platform::IsLink(item.path()))) {
      contents.links.push_back(PathText(item.path()));
    }
  }
  for (const auto& item : std::filesystem::directory_iterator(DamagedFolderName(folder), error)) {
    std::error_code typeError;
    contents.damagedFilesKept += FileNumber(item.path()) && item.is_regular_file(typeError);
  }
  const JournalPosition replayed = ReadCheckpoint(folder);
  std::string buffer;
  for (const JournalFile& listed : ListFiles(folder)) {
    if (listed.number < replayed.file) continue;
    platform::CDurableFile file;
    if (!file.OpenToRead(JournalFileName(folder, listed.number))) continue;
    const uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(file.Size(), 0));
    uint64_t offset = listed.number == replayed.file ? replayed.offset : 0;
    for (ScanStep step = ScanAt(file, offset, limit, buffer, nullptr); step.kind != ScanStep::Kind::End;
         step = ScanAt(file, offset, limit, buffer, nullptr)) {
      if (step.kind == ScanStep::Kind::Entry) {
        ++contents.entries;
      } else if (step.kind != ScanStep::Kind::TornEnd) {
        contents.damagedEntries += step.entries;
        contents.damagedBytes += step.bytes;
      }
      offset += step.bytes;
    }
  }
  return contents;
}

uint64_t CountWaitingEntries(const std::filesystem::path& folder) { return InspectJournal(folder).entries; }

uint64_t WaitingBytes(const std::filesystem::path& folder) {
  const JournalPosition replayed = ReadCheckpoint(folder);
  uint64_t waiting = 0;
  for (const JournalFile& listed : ListFiles(folder)) {
    if (listed.number < replayed.file) continue;
    const uint64_t start = listed.number == replayed.file ? replayed.offset : 0;
    waiting += listed.bytes > start ? listed.bytes - start : 0;
  }
  return waiting;
}

CJournal::CJournal(std::filesystem::path folder, uint64_t limitBytes)
    : m_folder(std::move(folder)), m_nLimitBytes(limitBytes),
      m_nFileBytes(std::clamp<uint64_t>(limitBytes / 8, SMALLEST_FILE_BYTES, LARGEST_FILE_BYTES)) {}

bool CJournal::Open() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return OpenLocked();
}

bool CJournal::OpenLocked() {
  if (m_bOpened) return m_bUsable;
  m_bOpened = true;
  const platform::FolderCheck folder = platform::PreparePrivateFolder(m_folder);
  if (folder.state != platform::FolderState::Ready) {
    m_problem = "the folder " + platform::DescribeFolderCheck(folder);
    return false;
  }
  std::string error;
  switch (m_lock.Take(JournalLockName(m_folder), m_holder, error)) {
  case platform::CFolderLock::Result::Taken: break;
  case platform::CFolderLock::Result::Held:
    m_problem = "the folder is in use by " +
                (m_holder.nProcessId ? "process " + std::to_string(m_holder.nProcessId) : std::string("another process")) +
                " (one process per spool folder)";
    return false;
  case platform::CFolderLock::Result::Failed:
    m_problem = "its lock file " + PathText(JournalLockName(m_folder)) + " cannot be made (" + error + ")";
    return false;
  }
  if (!CheckNoLinks()) {
    m_lock.Release();
    return false;
  }
  if (!m_checkpoint.Open(m_folder, error)) {
    m_problem = error;
    m_lock.Release();
    return false;
  }
  const JournalPosition replayed = m_checkpoint.Position();
  RemoveFilesBefore(replayed.file); // stored, left by a process that stopped before removing them
  uint64_t last = 0;
  for (const JournalFile& file : ListFiles(m_folder)) {
    m_nTotalBytes += file.bytes;
    last = file.number;
  }
  m_nNextFile = std::max(last + 1, std::max<uint64_t>(replayed.file, 1));
  m_cursor = replayed;
  if (m_cursor.file == 0) m_cursor.file = 1;
  m_bUsable = true;
  return true;
}

bool CJournal::CheckNoLinks() {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(m_folder, error)) {
    std::error_code typeError;
    if (IsJournalName(item.path()) && (item.is_symlink(typeError) || platform::IsLink(item.path()))) {
      m_problem = PathText(item.path()) + " is a link: refused (nothing in the folder may be a link)";
      return false;
    }
  }
  if (error) {
    m_problem = "the folder cannot be listed (" + error.message() + ")";
    return false;
  }
  return true;
}

void CJournal::Poison() {
  m_poisoned.emplace_back(m_nWriteFile, m_nDurable);
  // What the failed flush covered may or may not be on the disk: cut off, so
  // that no later process stores rows reported as not kept.
  if (m_file.Truncate(m_nDurable) && m_file.Flush()) {
    m_nTotalBytes -= std::min(m_nTotalBytes, m_nWritten - m_nDurable);
  }
  m_file.Close();
  m_bWriting = false;
}

bool CJournal::StartFile() {
  if (m_bWriting) {
    if (m_file.Flush()) {
      m_nDurable = m_nWritten;
      m_file.Close();
      m_bWriting = false;
    } else {
      Poison();
    }
    m_flushDone.notify_all();
  }
  for (int tries = 0; tries < CREATE_TRIES; ++tries) {
    const uint64_t number = m_nNextFile++;
    if (m_file.Create(JournalFileName(m_folder, number))) {
      m_bWriting = true;
      m_nWriteFile = number;
      m_nWritten = 0;
      m_nDurable = 0;
      return true;
    }
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(JournalFileName(m_folder, number), error))) break;
  }
  return false;
}

CJournal::Durability CJournal::AwaitDurable(std::unique_lock<std::mutex>& lock, uint64_t file, uint64_t end) {
  for (;;) {
    for (const auto& [number, trusted] : m_poisoned) {
      if (number == file) return trusted >= end ? Durability::Durable : Durability::Poisoned;
    }
    // A file is closed only after a flush of all of it succeeded.
    if (!m_bWriting || m_nWriteFile != file || m_nDurable >= end) return Durability::Durable;
    if (m_bFlushing) {
      m_flushDone.wait(lock);
      continue;
    }
    // This thread flushes for every entry written so far.
    m_bFlushing = true;
    const uint64_t written = m_nWritten;
    lock.unlock();
    const bool flushed = m_file.Flush();
    lock.lock();
    m_bFlushing = false;
    if (flushed) {
      m_nDurable = std::max(m_nDurable, written);
    } else {
      Poison();
    }
    m_flushDone.notify_all();
  }
}

CJournal::AppendResult CJournal::Append(const SecLogRow& row) {
  thread_local std::string t_entry;
  t_entry.clear();
  EncodeEntry(row, t_entry);

  std::unique_lock<std::mutex> lock(m_mutex);
  if (!OpenLocked()) return AppendResult::Failed;
  if (m_nTotalBytes + t_entry.size() > m_nLimitBytes) return AppendResult::Full;
  // An entry whose flush failed is written once more, to a new file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!m_bWriting || m_nWritten >= m_nFileBytes) {
      // A flush running outside the lock uses the open file: it is not replaced then.
      m_flushDone.wait(lock, [this] { return !m_bFlushing; });
      if ((!m_bWriting || m_nWritten >= m_nFileBytes) && !StartFile()) return AppendResult::Failed;
    }
    if (!m_file.Append(t_entry.data(), t_entry.size())) {
      // A part of the entry would hide every later one. The file is not cut
      // or closed under a flush that runs outside the lock.
      m_flushDone.wait(lock, [this] { return !m_bFlushing; });
      if (m_bWriting && !m_file.Truncate(m_nWritten)) {
        Poison();
        m_flushDone.notify_all();
      }
      return AppendResult::Failed;
    }
    m_nWritten += t_entry.size();
    m_nTotalBytes += t_entry.size();
    ++m_nAppends;
    if (AwaitDurable(lock, m_nWriteFile, m_nWritten) == Durability::Durable) {
      m_appended.notify_all();
      return AppendResult::Stored;
    }
  }
  return AppendResult::Failed;
}

uint64_t CJournal::ReadLimit(uint64_t number, bool& bActive) {
  bActive = false;
  for (const auto& [poisoned, trusted] : m_poisoned) {
    if (poisoned == number) return trusted;
  }
  if (m_bWriting && number == m_nWriteFile) {
    bActive = true;
    return m_nDurable;
  }
  return m_readFile.IsOpen() ? static_cast<uint64_t>(std::max<int64_t>(m_readFile.Size(), 0)) : 0;
}

void CJournal::NoteDamage(uint64_t file, const ScanStep& step) {
  // A torn end is what a stop leaves, not damage: its file goes as any other.
  if (step.kind != ScanStep::Kind::TornEnd) m_damagedFiles.insert(file);
  if (!m_damageSeen.insert({file, step.offset}).second) return; // read again after a rewind
  m_damage.push_back({JournalFileName(m_folder, file), step.offset, step.bytes, step.entries,
                      step.kind == ScanStep::Kind::TornEnd});
}

bool CJournal::ReadNext(SpooledRow& row) {
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (!OpenLocked()) return false;
      if (m_cursor.file >= (m_bWriting ? m_nWriteFile + 1 : m_nNextFile)) return false; // not started yet
    }
    if (!m_readFile.IsOpen() || m_nReadFile != m_cursor.file) {
      m_readFile.Close();
      if (!m_readFile.OpenToRead(JournalFileName(m_folder, m_cursor.file))) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bWriting && m_cursor.file == m_nWriteFile) return false;
        m_cursor = {m_cursor.file + 1, 0}; // removed, or never written
        continue;
      }
      m_nReadFile = m_cursor.file;
    }
    bool bActive = false;
    uint64_t limit = 0;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      limit = ReadLimit(m_cursor.file, bActive);
    }
    const ScanStep step = ScanAt(m_readFile, m_cursor.offset, limit, m_readBuffer, &row);
    switch (step.kind) {
    case ScanStep::Kind::Entry:
      m_cursor.offset += step.bytes;
      return true;
    case ScanStep::Kind::Damaged:
    case ScanStep::Kind::DamagedEnd:
    case ScanStep::Kind::TornEnd:
      // Everything before the durable end of this process's own file was
      // written whole; only a closed file may end torn.
      NoteDamage(m_cursor.file, step);
      m_cursor.offset += step.bytes;
      continue;
    case ScanStep::Kind::End:
      break;
    }
    if (bActive) return false;
    // The end of a closed file: the next file goes on.
    m_readFile.Close();
    m_cursor = {m_cursor.file + 1, 0};
  }
}

std::vector<JournalDamage> CJournal::TakeDamage() { return std::exchange(m_damage, {}); }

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
    if (!OpenLocked()) return false;
    if (m_bWriting && !m_bFlushing && position.file == m_nWriteFile && position.offset == m_nWritten) {
      m_file.Close();
      m_bWriting = false;
      position = {position.file + 1, 0};
      m_cursor = position;
      m_readFile.Close();
    }
  }
  // The checkpoint first: a crash before the files are gone leaves files
  // that the next open removes, never a position that counts them again.
  if (!m_checkpoint.Write(position)) return false;
  const uint64_t freed = RemoveFilesBefore(position.file);
  // What is kept about files before the position goes with them.
  m_damageSeen.erase(m_damageSeen.begin(), m_damageSeen.lower_bound({position.file, 0}));
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_nTotalBytes -= std::min(m_nTotalBytes, freed);
  return true;
}

uint64_t CJournal::RemoveFilesBefore(uint64_t file) {
  uint64_t freed = 0;
  for (const JournalFile& listed : ListFiles(m_folder)) {
    if (listed.number >= file) break;
    const std::filesystem::path path = JournalFileName(m_folder, listed.number);
    if (m_readFile.IsOpen() && m_nReadFile == listed.number) m_readFile.Close();
    bool bGone = false;
    if (m_damagedFiles.count(listed.number) != 0) {
      // Kept for whoever looks into the damage; tried again at the next
      // discard when damaged/ cannot be made now.
      const std::filesystem::path aside = DamagedFolderName(m_folder);
      bGone = platform::PreparePrivateFolder(aside).state == platform::FolderState::Ready &&
              platform::MoveFileAside(path, aside / path.filename());
      if (bGone) m_damagedFiles.erase(listed.number);
    } else {
      bGone = platform::RemoveFileDurably(path);
    }
    if (bGone) freed += listed.bytes;
  }
  return freed;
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
  OpenLocked();
  return m_nTotalBytes;
}
