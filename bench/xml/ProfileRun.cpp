// One parser's job on one benchmark document, repeated, with nothing else in
// the process: the program to run under perf or callgrind.
//
//   bench_xml_profile DOCUMENT PARSER [ITERATIONS]
//
// DOCUMENT as in the benchmark rows ("typical", "large/1MiB",
// "hostile/lt_lt/1MiB"), PARSER one of the row names ("quarvelin", "pugixml",
// ...). Fails when the job misses the numbers the document was made with and
// the parser must find them, and refuses a pair the benchmark does not run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench/xml/BenchDocuments.h"
#include "bench/xml/ParserJobs.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_xml_profile DOCUMENT PARSER [ITERATIONS]\n");
    return 2;
  }
  try {
    const bench::BenchDocument document = bench::MakeDocumentNamed(argv[1]);
    const long nIterations = argc > 3 ? std::atol(argv[3]) : 1000;
    bench::InitialiseParsers();
    for (const bench::ParserEntry& parser : bench::Parsers()) {
      if (std::strcmp(parser.m_pszName, argv[2]) != 0) continue;
      if (!parser.m_pfnCanRun(document)) {
        std::fprintf(stderr, "%s is not run on %s\n", parser.m_pszName, document.m_strName.c_str());
        return 2;
      }
      bench::ChangeNumbers numbers;
      for (long i = 0; i < nIterations; ++i) numbers = parser.m_pfnJob(document);
      std::printf("%s on %s: ChangType %d, ChangProject %d\n", parser.m_pszName, document.m_strName.c_str(),
                  numbers.m_nType, numbers.m_nProject);
      return numbers == document.m_expected || !bench::MustFindNumbers(parser, document) ? 0 : 1;
    }
    std::fprintf(stderr, "unknown parser %s\n", argv[2]);
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_xml_profile: %s\n", error.what());
    return 2;
  }
}
