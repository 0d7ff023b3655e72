// The module's own XML step timed by itself, with no benchmark library: the
// harness the Linux build and the Windows build (under Wine) share, so that
// their times compare. The job is the row writer's step, CParseXml::ParseChangeInfo on
// the document's NUL-terminated UTF-16 text, as bench_xml's "quarvelin" row.
//
//   bench_xml_job [--batches N] [--batch-ms MS] DOCUMENT...
//
// DOCUMENT as in the benchmark rows ("tiny", "typical", "large/1MiB"). For
// each in turn, jobs run untimed for MS milliseconds (default 50), and their
// count becomes the batch size; then N batches (default 15) of that many jobs
// are timed one by one. One line per document on standard output:
//
//   DOCUMENT jobs_per_batch=J median_ns=M min_ns=L max_ns=H
//
// in nanoseconds per job over the batches. Ends with 2, and no line for the
// document, when any job misses the numbers the document was made with.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/xml/BenchDocuments.h"
#include "module/ParseXml.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  unsigned m_nBatches = 15;
  unsigned m_nBatchMilliseconds = 50;
  std::vector<std::string> m_documents;
};

unsigned PositiveNumber(const std::string& strName, const std::string& strValue) {
  const unsigned long nValue = std::stoul(strValue);
  if (nValue == 0 || nValue > 100000) throw std::invalid_argument(strName + " must be 1 .. 100000");
  return static_cast<unsigned>(nValue);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string strArgument = argv[i];
    if (strArgument == "--batches" || strArgument == "--batch-ms") {
      if (i + 1 >= argc) throw std::invalid_argument(strArgument + " needs a value");
      const unsigned nValue = PositiveNumber(strArgument, argv[++i]);
      (strArgument == "--batches" ? options.m_nBatches : options.m_nBatchMilliseconds) = nValue;
    } else {
      options.m_documents.push_back(strArgument);
    }
  }
  if (options.m_documents.empty()) throw std::invalid_argument("name at least one document");
  return options;
}

// Runs the job `nJobs` times; the number of jobs that missed the expected numbers.
size_t RunJobs(const BenchDocument& document, size_t nJobs) {
  size_t nMisses = 0;
  for (size_t i = 0; i < nJobs; ++i) {
    ChangeNumbers numbers;
    CParseXml().ParseChangeInfo(document.m_strUtf16.c_str(), numbers.m_nType, numbers.m_nProject);
    if (!(numbers == document.m_expected)) ++nMisses;
  }
  return nMisses;
}

// False when a job missed.
bool TimeDocument(const std::string& strName, const Options& options) {
  const BenchDocument document = MakeDocumentNamed(strName);
  const auto budget = std::chrono::milliseconds(options.m_nBatchMilliseconds);
  size_t nPerBatch = 0;
  const auto began = Clock::now();
  do {
    if (RunJobs(document, 1) != 0) return false;
    ++nPerBatch;
  } while (Clock::now() - began < budget);

  std::vector<double> nanoseconds;
  for (unsigned nBatch = 0; nBatch < options.m_nBatches; ++nBatch) {
    const auto before = Clock::now();
    const size_t nMisses = RunJobs(document, nPerBatch);
    const auto after = Clock::now();
    if (nMisses != 0) return false;
    nanoseconds.push_back(std::chrono::duration<double, std::nano>(after - before).count() /
                          static_cast<double>(nPerBatch));
  }
  std::sort(nanoseconds.begin(), nanoseconds.end());
  const size_t nCount = nanoseconds.size();
  const double dMedian = nCount % 2 == 1 ? nanoseconds[nCount / 2]
                                         : (nanoseconds[nCount / 2 - 1] + nanoseconds[nCount / 2]) / 2;
  std::printf("%s jobs_per_batch=%zu median_ns=%.1f min_ns=%.1f max_ns=%.1f\n", strName.c_str(), nPerBatch,
              dMedian, nanoseconds.front(), nanoseconds.back());
  std::fflush(stdout);
  return true;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  for (const std::string& strName : options.m_documents) {
    if (!TimeDocument(strName, options)) {
      std::fprintf(stderr, "bench_xml_job: the job missed the numbers of %s\n", strName.c_str());
      return 2;
    }
  }
  return 0;
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_xml_job: %s\n", error.what());
    return 2;
  }
}
