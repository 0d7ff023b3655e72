// Buffered, thread-safe output of alert lines.
//
// Lines written on a thread that holds a CAlertWriter::CThreadBuffer for this
// writer collect in that buffer and go out in large pieces, each made of whole
// lines, so lines of different threads never interleave and the writer's lock
// is taken once per piece, not once per alert. Lines from other threads are
// written directly under the lock.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "host/ChangeRecords.h"

class CAlertWriter {
public:
  // Writes to `pOutput`, which the caller keeps open until the writer is gone.
  explicit CAlertWriter(std::FILE* pOutput) : m_pOutput(pOutput) {}
  // Appends to the file `path`, creating it when missing, and owns it; throws
  // std::runtime_error naming the file and the reason when it cannot.
  explicit CAlertWriter(const std::string& path);
  ~CAlertWriter(); // closes a file it owns
  CAlertWriter(const CAlertWriter&) = delete;
  CAlertWriter& operator=(const CAlertWriter&) = delete;

  // Opens the writer's file again by its name: what was written so far is
  // flushed to the old file and the next lines go to the new one. When the
  // file cannot be opened, the writer goes on with the old one and `error`
  // says why. Nothing to do, and true, for an output the writer did not open.
  bool Reopen(std::string& error);
  // The writer opened its output itself (the path constructor).
  bool OwnsFile() const { return !m_strPath.empty(); }

  void Write(std::string_view line);

  // Writes the packet's JSON line (AlertToJsonLine), made in place in the
  // thread's buffer when there is one.
  void WriteAlert(const ChangeAlertPacket& packet);

  // Flushes the output stream; false when anything failed to be written.
  bool Finish();

  // Binds a buffer to the constructing thread for its lifetime; flushes on
  // destruction. One per thread at a time.
  class CThreadBuffer {
  public:
    explicit CThreadBuffer(CAlertWriter& writer);
    ~CThreadBuffer();
    CThreadBuffer(const CThreadBuffer&) = delete;
    CThreadBuffer& operator=(const CThreadBuffer&) = delete;

  private:
    friend class CAlertWriter;
    CAlertWriter& m_writer;
    std::string m_strPending;
  };

private:
  static constexpr size_t FLUSH_SIZE = 64 * 1024;
  // Room past the flush size, so that the line of an ordinary alert (well under
  // 1 KiB) never grows the buffer; only a line of texts full of escapes and
  // wide characters can, once, to what the longest line needs.
  static constexpr size_t LINE_ROOM = 8 * 1024;

  // The calling thread's buffer when it is bound to this writer, else null.
  CThreadBuffer* OwnBuffer() const;
  void FlushIfFull(CThreadBuffer& buffer);
  void WriteLocked(std::string_view text);

  std::FILE* m_pOutput;
  std::string m_strPath; // empty: the output is not the writer's own
  std::mutex m_mutex;
  bool m_bFailed = false;
};
