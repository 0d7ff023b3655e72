// The XML job's target ratios, each timed as a pair of rows taken in turn, so
// that a change in the machine's speed (load elsewhere, another tenant of the
// host) falls on both rows of a ratio instead of on one of them.
//
//   bench_xml_pairs [--rounds N] [--batch-ms MS] [--pair FIRST,SECOND]... --out FILE
//   bench_xml_pairs --list
//
// A row is one of bench_xml's: a parser's job (ParserJobs.h, the same
// functions) on a document, every job on the same text ("typical/pugixml") or
// on the next copy of a DocumentRing ("cold/typical/pugixml"). The pairs are
// the targets' (--list prints them, one "FIRST,SECOND" a line), or only those
// named with --pair: a process per pair keeps one pair's allocations from
// moving the C library's self-adjusting thresholds under the next pair's
// rows. For each pair, each row first runs untimed for MS
// milliseconds (default 20) and its job count becomes its batch size; then N
// rounds (default 31) each time the two batches back to back, the first row's
// batch first in even rounds and last in odd ones. A round's ratio is the
// first row's time per job over the second's. FILE receives, per pair, the
// median ratio with its quartiles and both rows' median time per job:
//
//   {"rounds": N, "batch_ms": MS, "glibc_tunables": "...", "pairs": [{"first": "typical/quarvelin",
//    "second": "typical/rapidxml", "ratio_median": ..., "ratio_q1": ...,
//    "ratio_q3": ..., "first_ns": ..., "second_ns": ...}, ...]}
//
// "glibc_tunables" is the GLIBC_TUNABLES the process ran with, empty when it
// was not set (the C library's default allocator).
//
// Ends with 2 when a job misses the numbers its document was made with.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/xml/BenchDocuments.h"
#include "bench/xml/DocumentRing.h"
#include "bench/xml/ParserJobs.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  unsigned m_nRounds = 31;
  unsigned m_nBatchMilliseconds = 20;
  std::string m_strOut;
  std::vector<std::pair<std::string, std::string>> m_pairs; // empty: every target pair
  bool m_bList = false;
};

constexpr char COLD_PREFIX[] = "cold/";

struct Row {
  const BenchDocument* m_pDocument;
  DocumentRing* m_pRing; // null for a hot row: every job on m_pDocument
  const ParserEntry* m_pParser;
  size_t m_nPerBatch = 0;
  std::string Name() const {
    return (m_pRing ? COLD_PREFIX : "") + m_pDocument->m_strName + "/" + m_pParser->m_pszName;
  }
};

struct PairResult {
  std::string m_strFirst;
  std::string m_strSecond;
  double m_dMedian, m_dQ1, m_dQ3, m_dFirstNs, m_dSecondNs;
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
    if (strArgument == "--list") {
      options.m_bList = true;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument(strArgument + " needs a value");
    const std::string strValue = argv[++i];
    if (strArgument == "--rounds") {
      options.m_nRounds = PositiveNumber(strArgument, strValue);
    } else if (strArgument == "--batch-ms") {
      options.m_nBatchMilliseconds = PositiveNumber(strArgument, strValue);
    } else if (strArgument == "--out") {
      options.m_strOut = strValue;
    } else if (strArgument == "--pair") {
      const size_t nComma = strValue.find(',');
      if (nComma == std::string::npos) throw std::invalid_argument("--pair needs FIRST,SECOND");
      options.m_pairs.emplace_back(strValue.substr(0, nComma), strValue.substr(nComma + 1));
    } else {
      throw std::invalid_argument("unknown option " + strArgument);
    }
  }
  if (options.m_strOut.empty() && !options.m_bList) throw std::invalid_argument("--out FILE is required");
  return options;
}

const ParserEntry& ParserNamed(const std::string& strName) {
  for (const ParserEntry& parser : Parsers())
    if (strName == parser.m_pszName) return parser;
  throw std::invalid_argument("no parser " + strName);
}

// Runs the row's job `nJobs` times; throws when a job misses where the parser
// must find the numbers.
void RunJobs(const Row& row, size_t nJobs) {
  const bool bRequired = MustFindNumbers(*row.m_pParser, *row.m_pDocument);
  for (size_t i = 0; i < nJobs; ++i) {
    const ChangeNumbers numbers = row.m_pParser->m_pfnJob(row.m_pRing ? row.m_pRing->Next() : *row.m_pDocument);
    if (bRequired && !(numbers == row.m_pDocument->m_expected))
      throw std::runtime_error(row.Name() + " missed the numbers the document was made with");
  }
}

void Calibrate(Row& row, unsigned nMilliseconds) {
  const auto budget = std::chrono::milliseconds(nMilliseconds);
  row.m_nPerBatch = 0;
  const auto began = Clock::now();
  do {
    RunJobs(row, 1);
    ++row.m_nPerBatch;
  } while (Clock::now() - began < budget);
}

double NanosecondsPerJob(const Row& row) {
  const auto before = Clock::now();
  RunJobs(row, row.m_nPerBatch);
  const auto after = Clock::now();
  return std::chrono::duration<double, std::nano>(after - before).count() / static_cast<double>(row.m_nPerBatch);
}

// The value at fraction `q` of the sorted `values`, interpolated.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(position);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (position - static_cast<double>(below)) * (values[above] - values[below]);
}

PairResult TimePair(Row first, Row second, const Options& options) {
  Calibrate(first, options.m_nBatchMilliseconds);
  Calibrate(second, options.m_nBatchMilliseconds);
  std::vector<double> ratios, firstNs, secondNs;
  for (unsigned nRound = 0; nRound < options.m_nRounds; ++nRound) {
    double dFirst, dSecond;
    if (nRound % 2 == 0) {
      dFirst = NanosecondsPerJob(first);
      dSecond = NanosecondsPerJob(second);
    } else {
      dSecond = NanosecondsPerJob(second);
      dFirst = NanosecondsPerJob(first);
    }
    ratios.push_back(dFirst / dSecond);
    firstNs.push_back(dFirst);
    secondNs.push_back(dSecond);
  }
  return PairResult{first.Name(),           second.Name(),          Quantile(ratios, 0.5),
                    Quantile(ratios, 0.25), Quantile(ratios, 0.75), Quantile(firstNs, 0.5),
                    Quantile(secondNs, 0.5)};
}

// GLIBC_TUNABLES as the process got it, "" when unset. Refused unless it is of
// the C library's own syntax (names, digits, '.', '=', ':'), which needs no
// escaping in JSON.
std::string AllocatorTunables() {
  const char* pszTunables = std::getenv("GLIBC_TUNABLES");
  const std::string strTunables = pszTunables ? pszTunables : "";
  for (const char c : strTunables) {
    const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '=' || c == ':' || c == '_';
    if (!bPlain) throw std::invalid_argument("GLIBC_TUNABLES holds a character it cannot hold");
  }
  return strTunables;
}

// Each pair names its rows as "document/parser", the first row over the second.
std::vector<std::pair<std::string, std::string>> TargetPairs() {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"typical/quarvelin", "typical/rapidxml"},     {"typical/quarvelin", "typical/pugixml"},
      {"typical/quarvelin", "typical/pugixml_utf16"}, {"tiny/quarvelin", "tiny/pugixml"},
      {"large/1MiB/quarvelin", "large/1MiB/pugixml"}, {"large/16MiB/quarvelin", "large/16MiB/pugixml"}};
  for (const std::string& strShape : HostileShapes())
    pairs.emplace_back("hostile/" + strShape + "/1MiB/quarvelin", "large/1MiB/quarvelin");
  for (const char* pszPeer : {"rapidxml", "pugixml", "pugixml_utf16"})
    pairs.emplace_back("device_list/quarvelin", std::string("device_list/") + pszPeer);
  for (const char* pszDocument : {"typical", "device_list"})
    for (const char* pszPeer : {"rapidxml", "pugixml", "pugixml_utf16"})
      pairs.emplace_back(std::string("cold/") + pszDocument + "/quarvelin",
                         std::string("cold/") + pszDocument + "/" + pszPeer);
  pairs.emplace_back("cold/tiny/quarvelin", "cold/tiny/pugixml");
  pairs.emplace_back("cold/large/1MiB/quarvelin", "cold/large/1MiB/pugixml");
  return pairs;
}

void WriteResults(const Options& options, const std::string& strTunables, const std::vector<PairResult>& results) {
  std::FILE* pOut = std::fopen(options.m_strOut.c_str(), "w");
  if (!pOut) throw std::runtime_error("cannot write " + options.m_strOut);
  std::fprintf(pOut, "{\"rounds\": %u, \"batch_ms\": %u, \"glibc_tunables\": \"%s\", \"pairs\": [",
               options.m_nRounds, options.m_nBatchMilliseconds, strTunables.c_str());
  for (size_t i = 0; i < results.size(); ++i) {
    const PairResult& result = results[i];
    std::fprintf(pOut,
                 "%s\n {\"first\": \"%s\", \"second\": \"%s\", \"ratio_median\": %.6f, \"ratio_q1\": %.6f, "
                 "\"ratio_q3\": %.6f, \"first_ns\": %.3f, \"second_ns\": %.3f}",
                 i == 0 ? "" : ",", result.m_strFirst.c_str(), result.m_strSecond.c_str(), result.m_dMedian,
                 result.m_dQ1, result.m_dQ3, result.m_dFirstNs, result.m_dSecondNs);
  }
  std::fprintf(pOut, "\n]}\n");
  if (std::fclose(pOut) != 0) throw std::runtime_error("cannot write " + options.m_strOut);
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (options.m_bList) {
    for (const auto& [strFirst, strSecond] : TargetPairs()) std::printf("%s,%s\n", strFirst.c_str(), strSecond.c_str());
    return 0;
  }
  const std::string strTunables = AllocatorTunables();
  InitialiseParsers();
  const std::vector<std::pair<std::string, std::string>> pairs =
      options.m_pairs.empty() ? TargetPairs() : options.m_pairs;

  // Each document and each ring made once, at its first pair, and kept.
  std::map<std::string, std::unique_ptr<BenchDocument>> documents;
  std::map<std::string, std::unique_ptr<DocumentRing>> rings;
  auto rowNamed = [&documents, &rings](const std::string& strRow) {
    const bool bCold = strRow.rfind(COLD_PREFIX, 0) == 0;
    const size_t nStart = bCold ? sizeof COLD_PREFIX - 1 : 0;
    const size_t nSlash = strRow.rfind('/');
    const std::string strDocument = strRow.substr(nStart, nSlash - nStart);
    std::unique_ptr<BenchDocument>& pDocument = documents[strDocument];
    if (!pDocument) pDocument = std::make_unique<BenchDocument>(MakeDocumentNamed(strDocument));
    DocumentRing* pRing = nullptr;
    if (bCold) {
      std::unique_ptr<DocumentRing>& pOwned = rings[strDocument];
      if (!pOwned) pOwned = std::make_unique<DocumentRing>(*pDocument);
      pRing = pOwned.get();
    }
    return Row{pDocument.get(), pRing, &ParserNamed(strRow.substr(nSlash + 1))};
  };

  std::vector<PairResult> results;
  for (const auto& [strFirst, strSecond] : pairs) {
    results.push_back(TimePair(rowNamed(strFirst), rowNamed(strSecond), options));
    const PairResult& result = results.back();
    std::printf("%s / %s: %.3f [%.3f-%.3f]\n", result.m_strFirst.c_str(), result.m_strSecond.c_str(),
                result.m_dMedian, result.m_dQ1, result.m_dQ3);
    std::fflush(stdout);
  }

  WriteResults(options, strTunables, results);
  return 0;
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_xml_pairs: %s\n", error.what());
    return 2;
  }
}
