// Peak memory of one parse, per parser: the resident high-water mark for the
// 16 MiB document, and the heap's high-water mark for that document, the
// typical details and a 4 KiB text.
//
// Each parser runs in a child process of its own, forked once the document is
// in memory in both forms, so no parser inherits another's heap. The child
// resets its resident high-water mark (/proc/self/clear_refs, "5") and its
// heap count, runs the job once and reports how far each rose above where it
// stood before the job: the memory the parse itself needed, the copy it makes
// of its input included.
//
// The heap count comes from this program's own malloc family, which forwards
// to the C library's and adds up the usable size of every live block: the
// resident mark moves in whole pages and not at all while a small parse fits
// in memory the heap already has, so it cannot tell kilobytes apart. The
// forwarding uses glibc's exported entry points; like /proc, it ties this
// program to Linux with glibc.
//
// Output, one line each: "# ..." headers; "parser rise_bytes" (resident, the
// 16 MiB document); "heap document parser peak_bytes". "failed" in place of
// a figure when the job failed or found other numbers.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/xml/BenchDocuments.h"
#include "bench/xml/ParserJobs.h"
#include "bench/xml/ProcessStatus.h"

extern "C" {
void* __libc_malloc(size_t nBytes);
void* __libc_calloc(size_t nCount, size_t nBytes);
void* __libc_realloc(void* pBlock, size_t nBytes);
void* __libc_memalign(size_t nAlignment, size_t nBytes);
void __libc_free(void* pBlock);
}

namespace {

// Bytes of the live heap blocks and their high-water mark. One thread only:
// the jobs run on the child's main thread.
long long g_nHeapBytes = 0;
long long g_nHeapPeak = 0;

void* Counted(void* pBlock) {
  if (pBlock != nullptr) {
    g_nHeapBytes += static_cast<long long>(malloc_usable_size(pBlock));
    if (g_nHeapBytes > g_nHeapPeak) g_nHeapPeak = g_nHeapBytes;
  }
  return pBlock;
}

void Uncount(void* pBlock) {
  if (pBlock != nullptr) g_nHeapBytes -= static_cast<long long>(malloc_usable_size(pBlock));
}

} // namespace

extern "C" {
void* malloc(size_t nBytes) noexcept { return Counted(__libc_malloc(nBytes)); }
void* calloc(size_t nCount, size_t nBytes) noexcept { return Counted(__libc_calloc(nCount, nBytes)); }
void* realloc(void* pBlock, size_t nBytes) noexcept {
  const long long nOld = pBlock != nullptr ? static_cast<long long>(malloc_usable_size(pBlock)) : 0;
  void* pResized = __libc_realloc(pBlock, nBytes);
  if (pResized == nullptr) return nullptr; // the old block stays, and counted
  g_nHeapBytes -= nOld;
  return Counted(pResized);
}
void* reallocarray(void* pBlock, size_t nCount, size_t nBytes) noexcept {
  if (nBytes != 0 && nCount > SIZE_MAX / nBytes) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(pBlock, nCount * nBytes);
}
void free(void* pBlock) noexcept {
  Uncount(pBlock);
  __libc_free(pBlock);
}
void* memalign(size_t nAlignment, size_t nBytes) noexcept { return Counted(__libc_memalign(nAlignment, nBytes)); }
void* aligned_alloc(size_t nAlignment, size_t nBytes) noexcept { return Counted(__libc_memalign(nAlignment, nBytes)); }
int posix_memalign(void** ppBlock, size_t nAlignment, size_t nBytes) noexcept {
  void* pBlock = __libc_memalign(nAlignment, nBytes);
  if (pBlock == nullptr) return ENOMEM;
  *ppBlock = Counted(pBlock);
  return 0;
}
void* valloc(size_t nBytes) noexcept { return Counted(__libc_memalign(static_cast<size_t>(getpagesize()), nBytes)); }
void* pvalloc(size_t nBytes) noexcept {
  const size_t nPage = static_cast<size_t>(getpagesize());
  return Counted(__libc_memalign(nPage, (nBytes + nPage - 1) / nPage * nPage));
}
}

namespace {

bool ResetHighWaterMark() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  return static_cast<bool>(clearRefs.flush());
}

struct Peaks {
  long long m_nResident = -1; // rise of the resident high-water mark
  long long m_nHeap = -1;     // rise of the heap's high-water mark
};

// In the child: both rises over one job; -1 each when the job failed.
Peaks MeasureOneJob(const bench::ParserEntry& parser, const bench::BenchDocument& document) {
  if (!ResetHighWaterMark()) return {};
  const long long nBefore = bench::StatusBytes("VmRSS:");
  const long long nHeapBefore = g_nHeapBytes;
  g_nHeapPeak = g_nHeapBytes;
  const bench::ChangeNumbers numbers = parser.m_pfnJob(document);
  const long long nHeapPeak = g_nHeapPeak;
  const long long nPeak = bench::StatusBytes("VmHWM:");
  if (nBefore < 0 || nPeak < 0 || numbers != document.m_expected) return {};
  return {nPeak - nBefore, nHeapPeak - nHeapBefore};
}

// Runs the job in a child; false when the child could not be run or failed.
bool MeasureInChild(const bench::ParserEntry& parser, const bench::BenchDocument& document, Peaks& peaks) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipeEnds[0]);
    const Peaks measured = MeasureOneJob(parser, document);
    const ssize_t nWritten = write(pipeEnds[1], &measured, sizeof measured);
    _exit(nWritten == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
  }
  close(pipeEnds[1]);
  const ssize_t nRead = read(pipeEnds[0], &peaks, sizeof peaks);
  close(pipeEnds[0]);
  int nStatus = 0;
  waitpid(child, &nStatus, 0);
  return nRead == static_cast<ssize_t>(sizeof peaks) && peaks.m_nResident >= 0 && peaks.m_nHeap >= 0 &&
         WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

void PrintHeader(const bench::BenchDocument& document) {
  std::printf("# peak memory of one parse of %s (%zu bytes UTF-8, %zu bytes UTF-16)\n", document.m_strName.c_str(),
              document.m_strUtf8.size(), document.m_strUtf16.size() * sizeof(char16_t));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  size_t nMiB = 16;
  if (argc > 1) nMiB = static_cast<size_t>(std::strtoul(argv[1], nullptr, 10));
  bench::InitialiseParsers();
  int nFailures = 0;

  // The small documents first: their children fork from a small process.
  for (const char* pszName : {"typical", "large/4KiB"}) {
    const bench::BenchDocument document = bench::MakeDocumentNamed(pszName);
    PrintHeader(document);
    for (const bench::ParserEntry& parser : bench::Parsers()) {
      Peaks peaks;
      if (MeasureInChild(parser, document, peaks)) {
        std::printf("heap %s %s %lld\n", pszName, parser.m_pszName, peaks.m_nHeap);
      } else {
        std::printf("heap %s %s failed\n", pszName, parser.m_pszName);
        ++nFailures;
      }
      std::fflush(stdout);
    }
  }

  const bench::BenchDocument document = bench::MakeLargeDocument(nMiB << 20);
  PrintHeader(document);
  for (const bench::ParserEntry& parser : bench::Parsers()) {
    Peaks peaks;
    if (MeasureInChild(parser, document, peaks)) {
      std::printf("%s %lld\nheap %s %s %lld\n", parser.m_pszName, peaks.m_nResident, document.m_strName.c_str(),
                  parser.m_pszName, peaks.m_nHeap);
    } else {
      std::printf("%s failed\nheap %s %s failed\n", parser.m_pszName, document.m_strName.c_str(), parser.m_pszName);
      ++nFailures;
    }
    std::fflush(stdout);
  }
  return nFailures == 0 ? 0 : 1;
}
