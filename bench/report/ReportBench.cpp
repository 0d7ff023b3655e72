// AddReportEntry on reports of 0, 500 and 999 units, and on one at the size
// limit (1000 units), where it must return without work.
//
// Each iteration appends one "unended_start_tag" entry with all three
// attributes, the fullest entry the parser records, and then cuts the report
// back to its old length, which costs nothing next to the append.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "xml/ParseReport.h"

namespace {

// A report of exactly `nUnits` units made of well-formed entries, as a parse
// of a malformed text leaves it.
std::u16string ReportOfLength(size_t nUnits) {
  const std::u16string strOpen = u"<lone_end_tag tagname=\"";
  const std::u16string strClose = u"\" offset=\"3\"/>";
  const size_t nFixed = strOpen.size() + strClose.size();
  std::u16string strReport;
  while (nUnits - strReport.size() >= 2 * (nFixed + 1)) strReport += strOpen + u"b" + strClose;
  if (nUnits > strReport.size()) strReport += strOpen + std::u16string(nUnits - strReport.size() - nFixed, u'b') + strClose;
  if (strReport.size() != nUnits) throw std::logic_error("report length not reached");
  return strReport;
}

void AddEntry(benchmark::State& state) {
  const size_t nUnits = static_cast<size_t>(state.range(0));
  std::u16string strReport = ReportOfLength(nUnits);
  for (auto _ : state) {
    AddReportEntry(strReport, u"unended_start_tag", u"Item", ReportTextAttribute::TagName, 0, 20);
    benchmark::DoNotOptimize(strReport.data());
    strReport.resize(nUnits);
  }
  state.counters["report_units"] = static_cast<double>(nUnits);
}

} // namespace

BENCHMARK(AddEntry)->Name("report/AddReportEntry")->Arg(0)->Arg(500)->Arg(999)->Arg(1000);

BENCHMARK_MAIN();
