// Peak memory of one parse of the 16 MiB document, per parser.
//
// Each parser runs in a child process of its own, forked once the document is
// in memory in both forms, so no parser inherits another's heap. The child
// resets its resident high-water mark (/proc/self/clear_refs, "5"), runs the
// job once and reports how far the mark rose above its resident size before
// the job: the memory the parse itself needed, the copy it makes of its input
// included.
//
// Output: one line per parser, "name peak_bytes", or "name failed".
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/xml/BenchDocuments.h"
#include "bench/xml/ParserJobs.h"

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes; -1 when absent.
long long StatusBytes(const char* pszField) {
  std::ifstream status("/proc/self/status");
  std::string strLine;
  const size_t nFieldLength = std::strlen(pszField);
  while (std::getline(status, strLine)) {
    if (strLine.compare(0, nFieldLength, pszField) == 0) return std::atoll(strLine.c_str() + nFieldLength) * 1024;
  }
  return -1;
}

bool ResetHighWaterMark() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  return static_cast<bool>(clearRefs.flush());
}

// In the child: the rise of the high-water mark over one job, or -1.
long long MeasureOneJob(const bench::ParserEntry& parser, const bench::BenchDocument& document) {
  if (!ResetHighWaterMark()) return -1;
  const long long nBefore = StatusBytes("VmRSS:");
  const bench::ChangeNumbers numbers = parser.m_pfnJob(document);
  const long long nPeak = StatusBytes("VmHWM:");
  if (nBefore < 0 || nPeak < 0 || numbers != document.m_expected) return -1;
  return nPeak - nBefore;
}

} // namespace

int main(int argc, char** argv) {
  size_t nMiB = 16;
  if (argc > 1) nMiB = static_cast<size_t>(std::strtoul(argv[1], nullptr, 10));
  bench::InitialiseParsers();
  const bench::BenchDocument document = bench::MakeLargeDocument(nMiB << 20);
  std::printf("# peak memory of one parse of %s (%zu bytes UTF-8, %zu bytes UTF-16)\n", document.m_strName.c_str(),
              document.m_strUtf8.size(), document.m_strUtf16.size() * sizeof(char16_t));
  std::fflush(stdout);

  int nFailures = 0;
  for (const bench::ParserEntry& parser : bench::Parsers()) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      close(pipeEnds[0]);
      const long long nPeak = MeasureOneJob(parser, document);
      const ssize_t nWritten = write(pipeEnds[1], &nPeak, sizeof nPeak);
      _exit(nWritten == static_cast<ssize_t>(sizeof nPeak) ? 0 : 1);
    }
    close(pipeEnds[1]);
    long long nPeak = -1;
    const ssize_t nRead = read(pipeEnds[0], &nPeak, sizeof nPeak);
    close(pipeEnds[0]);
    int nStatus = 0;
    waitpid(child, &nStatus, 0);
    if (nRead != static_cast<ssize_t>(sizeof nPeak) || nPeak < 0 || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) {
      std::printf("%s failed\n", parser.m_pszName);
      ++nFailures;
    } else {
      std::printf("%s %lld\n", parser.m_pszName, nPeak);
    }
    std::fflush(stdout);
  }
  return nFailures == 0 ? 0 : 1;
}
