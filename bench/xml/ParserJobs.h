// The module's XML job, done by each parser under test: parse the details,
// find the top-level Item element, read ChangType and ChangProject and turn
// both into integers.
//
// Ours ("quarvelin") is the row writer's own step, CParseXml::ParseChangeInfo on the
// NUL-terminated UTF-16 text, measuring included. Every peer reads the UTF-8
// form, made before the clock starts, through its ordinary entry point, and
// "pugixml_utf16" reads the module's UTF-16 text on pugixml's own UTF-16 path;
// the peers convert the values with strtol, so the comparison is of parsing,
// not of number conversion.
#pragma once

#include <string>
#include <vector>

#include "bench/xml/BenchDocuments.h"

namespace bench {

using ParserJob = ChangeNumbers (*)(const BenchDocument& document);

struct ParserEntry {
  const char* m_pszName;    // row name in the benchmark output
  ParserJob m_pfnJob;
  // False where the parser cannot take the document at all (it would exhaust
  // the stack); such a pair is neither checked nor timed.
  bool (*m_pfnCanRun)(const BenchDocument& document);
};

// Once per process, before the first job: the peers' global set-up.
void InitialiseParsers();

// Ours first, then the peers.
const std::vector<ParserEntry>& Parsers();

// Whether `parser` must find the numbers `document` was made with: ours always
// (its recovery finds the Item at the front of every hostile text), a peer on
// every document that is not hostile. Hostile texts that are well formed may
// still be refused by a peer (depth limits).
bool MustFindNumbers(const ParserEntry& parser, const BenchDocument& document);

// "pugixml 1.13, tinyxml2 9.0.0, ..." as the headers and libraries say.
std::string PeerVersions();

} // namespace bench
