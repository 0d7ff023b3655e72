// The module's XML job timed with CXmlDocument and with peer parsers, side by
// side in one run, on change details of every size and on hostile texts. Every
// job of a row "xml/<document>/<parser>" parses the same text at the same
// address (hot); the rows "xml/cold/<document>/<parser>" of the small texts
// and of 1 MiB take the next copy of a DocumentRing at every job.
//
// Before timing anything, every parser runs the job once on every document and
// the program stops when a well-formed document gives any parser other numbers
// than the ones it was made with, or when CXmlDocument misses them anywhere
// (its recovery still finds the Item at the front of every hostile text).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/xml/BenchDocuments.h"
#include "bench/xml/DocumentRing.h"
#include "bench/xml/ParserJobs.h"
#include "bench/xml/RecordFloor.h"
#include "platform/Utf.h"

namespace bench {
namespace {

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;

std::vector<BenchDocument> MakeDocuments() {
  std::vector<BenchDocument> documents;
  documents.push_back(MakeTinyDocument());
  documents.push_back(MakeTypicalDocument());
  documents.push_back(MakeDeviceListDocument());
  for (size_t nBytes : {16 * KIB, 64 * KIB, 256 * KIB, 512 * KIB, 1 * MIB, 4 * MIB, 16 * MIB})
    documents.push_back(MakeLargeDocument(nBytes));
  for (const std::string& strShape : HostileShapes())
    for (size_t nBytes : {256 * KIB, 512 * KIB, 1 * MIB}) documents.push_back(MakeHostileDocument(strShape, nBytes));
  return documents;
}

bool CheckEveryParser(const std::vector<BenchDocument>& documents) {
  bool bAllAgree = true;
  std::printf("%-36s", "start-up check (ChangType,ChangProject)");
  for (const ParserEntry& parser : Parsers()) std::printf(" %16s", parser.m_pszName);
  std::printf("\n");
  for (const BenchDocument& document : documents) {
    std::printf("%-36s", document.m_strName.c_str());
    for (const ParserEntry& parser : Parsers()) {
      if (!parser.m_pfnCanRun(document)) {
        std::printf(" %16s", "not run");
        continue;
      }
      const ChangeNumbers numbers = parser.m_pfnJob(document);
      const bool bRequired = MustFindNumbers(parser, document);
      const bool bWrong = numbers != document.m_expected;
      if (bRequired && bWrong) bAllAgree = false;
      char szCell[48];
      std::snprintf(szCell, sizeof szCell, "%s%d,%d", bWrong ? (bRequired ? "WRONG " : "~") : "", numbers.m_nType,
                    numbers.m_nProject);
      std::printf(" %16s", szCell);
    }
    std::printf("\n");
  }
  std::printf("%s\n\n", bAllAgree ? "every parser found the numbers each document was made with"
                                   : "MISMATCH: a parser found other numbers (WRONG above)");
  std::fflush(stdout);
  return bAllAgree;
}

void SetCounters(benchmark::State& state, const BenchDocument& document) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.m_strUtf8.size()));
  state.counters["doc_bytes"] = static_cast<double>(document.m_strUtf8.size());
}

void TimeJob(benchmark::State& state, const BenchDocument* pDocument, ParserJob pfnJob) {
  for (auto _ : state) {
    ChangeNumbers numbers = pfnJob(*pDocument);
    benchmark::DoNotOptimize(numbers);
  }
  SetCounters(state, *pDocument);
}

// Rows "cold/<document>/<parser>": each job takes the ring's next copy.
void TimeColdJob(benchmark::State& state, DocumentRing* pRing, ParserJob pfnJob) {
  for (auto _ : state) {
    ChangeNumbers numbers = pfnJob(pRing->Next());
    benchmark::DoNotOptimize(numbers);
  }
  SetCounters(state, pRing->Document());
  state.counters["copies"] = static_cast<double>(pRing->Copies());
}

// The documents of the cold rows, each in a ring of distinct copies.
std::vector<std::unique_ptr<DocumentRing>> MakeColdRings(const std::vector<BenchDocument>& documents) {
  std::vector<std::unique_ptr<DocumentRing>> rings;
  for (const BenchDocument& document : documents)
    if (document.m_family == DocumentFamily::Tiny || document.m_family == DocumentFamily::Typical ||
        document.m_strName == "large/1MiB")
      rings.push_back(std::make_unique<DocumentRing>(document));
  return rings;
}

// The conversion a caller holding the module's UTF-16 text makes before it
// can hand a UTF-8 parser the text.
void TimeConversion(benchmark::State& state, const BenchDocument* pDocument) {
  for (auto _ : state) {
    std::string strUtf8 = platform::Utf16ToUtf8(pDocument->m_strUtf16);
    benchmark::DoNotOptimize(strUtf8.data());
  }
  SetCounters(state, *pDocument);
}

// Rows "<document>/record_floor" for the hostile shapes of many opened
// elements: only the index's record writes that their parse cannot avoid.
void TimeRecordFloor(benchmark::State& state, const BenchDocument* pDocument) {
  std::vector<ElementRecord> records(CountOpenedElements(pDocument->m_strUtf8) + 1);
  WriteClosedRecords(records); // touched once first, as memory the heap hands back from the last parse is
  for (auto _ : state) {
    WriteClosedRecords(records);
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, *pDocument);
  state.counters["records"] = static_cast<double>(records.size() - 1);
}

void RegisterCold(const std::vector<std::unique_ptr<DocumentRing>>& rings) {
  for (const std::unique_ptr<DocumentRing>& pRing : rings) {
    const BenchDocument& document = pRing->Document();
    const benchmark::TimeUnit unit =
        document.m_family == DocumentFamily::Large ? benchmark::kMicrosecond : benchmark::kNanosecond;
    for (const ParserEntry& parser : Parsers()) {
      if (!parser.m_pfnCanRun(document)) continue;
      const std::string strName = "xml/cold/" + document.m_strName + "/" + parser.m_pszName;
      benchmark::RegisterBenchmark(strName.c_str(), TimeColdJob, pRing.get(), parser.m_pfnJob)->Unit(unit);
    }
  }
}

void RegisterAll(const std::vector<BenchDocument>& documents) {
  for (const BenchDocument& document : documents) {
    const bool bSmall = document.m_family == DocumentFamily::Tiny || document.m_family == DocumentFamily::Typical;
    const benchmark::TimeUnit unit = bSmall ? benchmark::kNanosecond : benchmark::kMicrosecond;
    for (const ParserEntry& parser : Parsers()) {
      if (!parser.m_pfnCanRun(document)) continue;
      const std::string strName = "xml/" + document.m_strName + "/" + parser.m_pszName;
      benchmark::RegisterBenchmark(strName.c_str(), TimeJob, &document, parser.m_pfnJob)->Unit(unit);
    }
    const std::string strName = "xml/" + document.m_strName + "/utf16_to_utf8";
    benchmark::RegisterBenchmark(strName.c_str(), TimeConversion, &document)->Unit(unit);
    if (document.m_strShape == "unclosed" || document.m_strShape == "lone_end_tags") {
      const std::string strFloor = "xml/" + document.m_strName + "/record_floor";
      benchmark::RegisterBenchmark(strFloor.c_str(), TimeRecordFloor, &document)->Unit(unit);
    }
  }
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::InitialiseParsers();

  const std::vector<bench::BenchDocument> documents = bench::MakeDocuments();
  if (!bench::CheckEveryParser(documents)) return 1;

  const std::vector<std::unique_ptr<bench::DocumentRing>> rings = bench::MakeColdRings(documents);

  benchmark::AddCustomContext("peers", bench::PeerVersions());
  bench::RegisterAll(documents);
  bench::RegisterCold(rings);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
