/*
 * Finds the first point where two element indexes, or two parses of one text, differ and describes
 * it in words. CompareIndexes walks the records of both documents in step; DifferenceFromRules
 * fills two fresh documents through the two layers and calls it between its checks of the result
 * and of the report. Both return at the first mismatch, so one message can hide later ones.
 */
#include "xml/testing/IndexComparison.h"

#include <algorithm>
#include <cstdint>

#include "xml/IndexBuilder.h"
#include "xml/XmlDocument.h"
#include "xml/testing/XmlDocumentTestAccess.h"

namespace {

// Difference(3, "length", 10, 12) gives "record 3: length 10 against 12".
std::string Difference(ElementId id, const char* field, int64_t first, int64_t second) {
  return "record " + std::to_string(id) + ": " + field + " " + std::to_string(first) + " against " +
         std::to_string(second);
}

} // namespace

std::string CompareIndexes(const CXmlDocument& first, const CXmlDocument& second) {
  using Access = CXmlDocumentTestAccess;
  // The counts must agree before the loop, which reads both documents at each id below this one
  // count.
  const int32_t records = Access::NextRecord(first);
  if (records != Access::NextRecord(second)) {
    return "records in use: " + std::to_string(records) + " against " + std::to_string(Access::NextRecord(second));
  }
  for (ElementId id = 0; id < records; ++id) {
    const ElementRecord& a = Access::Record(first, id);
    const ElementRecord& b = Access::Record(second, id);
    if (a.start != b.start) return Difference(id, "start", a.start, b.start);
    if (a.length != b.length) return Difference(id, "length", a.length, b.length);
    if (a.startTagLength != b.startTagLength) return Difference(id, "startTagLength", a.startTagLength, b.startTagLength);
    if (a.endTagLength != b.endTagLength) return Difference(id, "endTagLength", a.endTagLength, b.endTagLength);
    if (a.flags != b.flags) return Difference(id, "flags", a.flags, b.flags);
    if (a.parentId != b.parentId) return Difference(id, "parentId", a.parentId, b.parentId);
    if (a.firstChildId != b.firstChildId) return Difference(id, "firstChildId", a.firstChildId, b.firstChildId);
    if (a.nextId != b.nextId) return Difference(id, "nextId", a.nextId, b.nextId);
    if (a.prevId != b.prevId) return Difference(id, "prevId", a.prevId, b.prevId);
  }
  return {};
}

std::string DifferenceFromRules(std::u16string_view text) {
  CXmlDocument accelerated;
  CXmlDocument rules;
  const bool acceleratedResult = CIndexBuilder::SetText(accelerated, text, ParseLayer::Accelerated);
  const bool rulesResult = CIndexBuilder::SetText(rules, text, ParseLayer::Rules);
  // Two failed parses agree here too, so malformed text still has its index and report compared.
  if (acceleratedResult != rulesResult) {
    return std::string("well formed: ") + (acceleratedResult ? "true" : "false") + " against the rules' " +
           (rulesResult ? "true" : "false");
  }
  if (std::string index = CompareIndexes(accelerated, rules); !index.empty()) return index + " (the rules' second)";
  const BlockString& report = accelerated.Report();
  const BlockString& expected = rules.Report();
  if (report != expected) {
    // The four-iterator mismatch stops at the end of the shorter report. If 10 units are a prefix
    // of 12, the position given is 10.
    const size_t at =
        static_cast<size_t>(std::mismatch(report.begin(), report.end(), expected.begin(), expected.end()).first -
                            report.begin());
    return "report: " + std::to_string(report.size()) + " units against the rules' " + std::to_string(expected.size()) +
           ", first difference at unit " + std::to_string(at);
  }
  return {};
}
