// What threads that stay alive keep once their documents are gone.
//
//   bench_xml_threads THREADS UNITS [PARSES]
//
// THREADS threads each parse the tiny details PARSES times (default 4) and
// wait; the process's VmData and VmRSS are read. Then each parses a large
// document of about UNITS UTF-16 units PARSES times, destroying every
// document, and waits again; both are read once more. Printed: the rises of
// both, and the bytes of heap blocks the engine itself still counts as in use
// (CHeapBlocks), which is what the engine keeps; the rest of a rise is the C
// heap's own keeping of freed memory. The text is made once and shared, so the
// threads allocate only what the parse does. The tiny texts' phase is the
// base, so the threads' stacks and the C heap's arenas, made in that phase,
// are not in the rises. Linux only (/proc).
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/xml/BenchDocuments.h"
#include "bench/xml/ProcessStatus.h"
#include "xml/HeapBlocks.h"
#include "xml/XmlDocument.h"

namespace {

double MiB(long long nBytes) { return static_cast<double>(nBytes) / (1 << 20); }

// The threads meet here after each phase; the main thread lets them go on.
class CPhases {
 public:
  explicit CPhases(int nThreads) : m_nThreads(nThreads) {}

  void Arrive(int nPhase) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_nArrived;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_nPhase > nPhase; });
  }
  void AwaitAll() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_nArrived == m_nThreads; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nArrived = 0;
    ++m_nPhase;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  const int m_nThreads;
  int m_nArrived = 0;
  int m_nPhase = 0;
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_xml_threads THREADS UNITS [PARSES]\n");
    return 2;
  }
  const int nThreads = std::atoi(argv[1]);
  const size_t nUnits = std::strtoul(argv[2], nullptr, 10);
  const int nParses = argc > 3 ? std::atoi(argv[3]) : 4;
  const std::u16string strTiny = bench::MakeTinyDocument().m_strUtf16;
  // The large documents' UTF-8 is a few hundredths longer than their UTF-16.
  const std::u16string strLarge = bench::MakeLargeDocument(nUnits + nUnits / 25).m_strUtf16;

  CPhases phases(nThreads);
  bool bAllFound = true;
  std::mutex found;
  auto parse = [&](const std::u16string& strText) {
    for (int nParse = 0; nParse < nParses; ++nParse) {
      CXmlDocument document(strText.c_str());
      if (!document.FindElement(u"Item")) {
        std::lock_guard<std::mutex> lock(found);
        bAllFound = false;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int nThread = 0; nThread < nThreads; ++nThread) {
    threads.emplace_back([&] {
      parse(strTiny);
      phases.Arrive(0);
      parse(strLarge);
      phases.Arrive(1);
    });
  }
  phases.AwaitAll();
  const long long nDataTiny = bench::StatusBytes("VmData:");
  const long long nResidentTiny = bench::StatusBytes("VmRSS:");
  phases.Release();
  phases.AwaitAll();
  const long long nDataLarge = bench::StatusBytes("VmData:");
  const long long nResidentLarge = bench::StatusBytes("VmRSS:");
  const size_t nHeld = CHeapBlocks::HeldBytes();
  phases.Release();
  for (std::thread& thread : threads) thread.join();

  // One line, read by bench/render_performance.py.
  std::printf("%d threads, texts of %zu units: VmData %+.1f MiB, VmRSS %+.1f MiB over tiny texts; "
              "engine's blocks in use %zu bytes\n",
              nThreads, strLarge.size(), MiB(nDataLarge - nDataTiny), MiB(nResidentLarge - nResidentTiny), nHeld);
  return bAllFound ? 0 : 1;
}
