/*
 * Runs one and the same job, reading ChangType and ChangProject from the top-level Item, through
 * the module's parser and through several XML libraries. Each job builds its parser state, takes
 * the two numbers and releases the state within the call, so a timed call covers all of that.
 * Parsers() lists the jobs with a test of which documents they can take, and MustFindNumbers()
 * tells a caller whether a miss counts as a failure. The peers' attribute texts go through
 * ToInt(), so they share one conversion.
 */
#include "bench/xml/ParserJobs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>
#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>
#include <tinyxml2.h>

#include "module/ParseXml.h"

namespace bench {
namespace {

// Decimal text to int32 for the peers: leading white space, a sign, digits;
// 0 for no text or no digits; saturated outside 32 bits, as _wtoi does.
int32_t ToInt(const char* pszValue) {
  // Some peers hand over a null pointer for a missing attribute, which strtol must not be given.
  if (pszValue == nullptr) return 0;
  errno = 0;
  const long nValue = std::strtol(pszValue, nullptr, 10);
  // Where long has 64 bits, strtol returns 4294967296 unchanged and the cast alone would make it
  // 0; this check gives 2147483647.
  if (nValue > INT32_MAX) return INT32_MAX;
  if (nValue < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(nValue);
}

bool Always(const BenchDocument&) { return true; }

// The row writer's own step, on the NUL-terminated UTF-16 text it receives.
ChangeNumbers RunQuarvelin(const BenchDocument& document) {
  ChangeNumbers result;
  CParseXml().ParseChangeInfo(document.m_strUtf16.c_str(), result.m_nType, result.m_nProject);
  return result;
}

ChangeNumbers PugixmlNumbers(const pugi::xml_document& xml) {
  const pugi::xml_node item = xml.child("Item");
  if (!item) return {};
  // In pugixml a missing attribute is an empty handle whose value() is an empty string, so it
  // becomes 0 without a null check.
  return {ToInt(item.attribute("ChangType").value()), ToInt(item.attribute("ChangProject").value())};
}

// The options are a template argument so that each set of them yields a plain function with the
// signature the table stores.
template <unsigned int OPTIONS>
ChangeNumbers RunPugixml(const BenchDocument& document) {
  pugi::xml_document xml;
  // The parse status is not looked at: after an error pugixml keeps the nodes it has read, so a
  // malformed text can still yield its numbers.
  xml.load_buffer(document.m_strUtf8.data(), document.m_strUtf8.size(), OPTIONS, pugi::encoding_utf8);
  return PugixmlNumbers(xml);
}

// The module's UTF-16 text on pugixml's own path: it converts as it copies.
ChangeNumbers RunPugixmlUtf16(const BenchDocument& document) {
  pugi::xml_document xml;
  // The length is in bytes: 38 UTF-16 units are passed as 76.
  xml.load_buffer(document.m_strUtf16.data(), document.m_strUtf16.size() * sizeof(char16_t), pugi::parse_default,
                  pugi::encoding_utf16_le);
  return PugixmlNumbers(xml);
}

ChangeNumbers RunRapidXml(const BenchDocument& document) {
  // The in-situ parse writes into its input, so every run works on a new copy:
  // one allocation, one copy, the NUL included.
  std::string text(document.m_strUtf8);
  rapidxml::xml_document<> xml;
  try {
    // Names and values point into text, which is declared before xml and therefore outlives it.
    xml.parse<0>(text.data());
  } catch (const rapidxml::parse_error&) {
    // A parse error gives zeros even if the Item's start tag was already read.
    return {};
  }
  const rapidxml::xml_node<>* pItem = xml.first_node("Item");
  if (pItem == nullptr) return {};
  const rapidxml::xml_attribute<>* pType = pItem->first_attribute("ChangType");
  const rapidxml::xml_attribute<>* pProject = pItem->first_attribute("ChangProject");
  return {ToInt(pType ? pType->value() : nullptr), ToInt(pProject ? pProject->value() : nullptr)};
}

// RapidXML descends recursively, three stack frames per level of nesting: the
// deep shapes (tens of thousands of open elements) overflow the 8 MiB stack.
bool RapidXmlCanRun(const BenchDocument& document) {
  return document.m_strShape != "deep_nesting" && document.m_strShape != "unclosed" &&
         document.m_strShape != "lone_end_tags";
}

ChangeNumbers RunTinyXml2(const BenchDocument& document) {
  tinyxml2::XMLDocument xml;
  xml.Parse(document.m_strUtf8.data(), document.m_strUtf8.size());
  const tinyxml2::XMLElement* pItem = xml.FirstChildElement("Item");
  if (pItem == nullptr) return {};
  return {ToInt(pItem->Attribute("ChangType")), ToInt(pItem->Attribute("ChangProject"))};
}

ChangeNumbers RunLibXml2(const BenchDocument& document) {
  xmlDocPtr pXml = xmlReadMemory(document.m_strUtf8.data(), static_cast<int>(document.m_strUtf8.size()), nullptr,
                                 "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Without the recover option libxml2 returns no tree for a malformed text, so the job then
  // reports zeros.
  if (pXml == nullptr) return {};
  ChangeNumbers result;
  xmlNodePtr pRoot = xmlDocGetRootElement(pXml);
  if (pRoot != nullptr && xmlStrEqual(pRoot->name, reinterpret_cast<const xmlChar*>("Item"))) {
    // xmlGetProp returns a copy the caller owns, or null when the attribute is absent; both copies
    // are freed only after ToInt has read them.
    xmlChar* pType = xmlGetProp(pRoot, reinterpret_cast<const xmlChar*>("ChangType"));
    xmlChar* pProject = xmlGetProp(pRoot, reinterpret_cast<const xmlChar*>("ChangProject"));
    result = {ToInt(reinterpret_cast<const char*>(pType)), ToInt(reinterpret_cast<const char*>(pProject))};
    xmlFree(pType);
    xmlFree(pProject);
  }
  xmlFreeDoc(pXml);
  return result;
}

// Shared by RunExpat and its handler: the handler needs the parser to stop it, and the loop reads
// the result and the flag.
struct ExpatState {
  XML_Parser m_parser;
  ChangeNumbers m_result;
  bool m_bDone = false;
};

void XMLCALL OnExpatStart(void* pUserData, const XML_Char* pszName, const XML_Char** ppAttributes) {
  auto* pState = static_cast<ExpatState*>(pUserData);
  if (std::strcmp(pszName, "Item") == 0) {
    // Expat passes names and values alternately and ends the array with a null name, hence the
    // step of two.
    for (int i = 0; ppAttributes[i] != nullptr; i += 2) {
      if (std::strcmp(ppAttributes[i], "ChangType") == 0) pState->m_result.m_nType = ToInt(ppAttributes[i + 1]);
      if (std::strcmp(ppAttributes[i], "ChangProject") == 0) pState->m_result.m_nProject = ToInt(ppAttributes[i + 1]);
    }
  }
  // The first start element is the top-level one: nothing after it matters.
  pState->m_bDone = true;
  // XML_FALSE makes the stop final, so XML_Parse reports an error and the loop in RunExpat ends
  // with the numbers kept.
  XML_StopParser(pState->m_parser, XML_FALSE);
}

ChangeNumbers RunExpat(const BenchDocument& document) {
  constexpr size_t CHUNK = 4096;
  ExpatState state{XML_ParserCreate("UTF-8"), {}};
  XML_SetUserData(state.m_parser, &state);
  XML_SetStartElementHandler(state.m_parser, OnExpatStart);
  const std::string& strText = document.m_strUtf8;
  for (size_t nOffset = 0; !state.m_bDone;) {
    // A text of 5,000 bytes goes in as 4,096 and then 904 marked final; an empty one is a single
    // final call of length 0. Feeding pieces means that a large text whose first start tag lies in
    // the first piece costs only that piece.
    const size_t nLength = std::min(CHUNK, strText.size() - nOffset);
    const bool bFinal = nOffset + nLength == strText.size();
    if (XML_Parse(state.m_parser, strText.data() + nOffset, static_cast<int>(nLength), bFinal) != XML_STATUS_OK) break;
    nOffset += nLength;
    if (bFinal) break;
  }
  XML_ParserFree(state.m_parser);
  return state.m_result;
}

} // namespace

// Sets up libxml2's global state; called ahead of the timing, it keeps that cost out of the first
// libxml2 job.
void InitialiseParsers() { xmlInitParser(); }

const std::vector<ParserEntry>& Parsers() {
  // Built once, on the first call, so pointers to its entries stay valid. The module's own entry
  // must stay first, because MustFindNumbers() recognises it by position.
  static const std::vector<ParserEntry> parsers = {
      {"quarvelin", RunQuarvelin, Always},
      {"pugixml", RunPugixml<pugi::parse_default>, Always},
      {"pugixml_minimal", RunPugixml<pugi::parse_minimal>, Always},
      {"pugixml_utf16", RunPugixmlUtf16, Always},
      {"rapidxml", RunRapidXml, RapidXmlCanRun},
      {"tinyxml2", RunTinyXml2, Always},
      {"libxml2", RunLibXml2, Always},
      {"expat", RunExpat, Always},
  };
  return parsers;
}

bool MustFindNumbers(const ParserEntry& parser, const BenchDocument& document) {
  // The module must find the numbers even in hostile texts, 5 and 9 there, while a peer may reject
  // such a text and return zeros.
  return parser.m_pfnJob == Parsers().front().m_pfnJob || document.m_family != DocumentFamily::Hostile;
}

std::string PeerVersions() {
  // The last digit is dropped: a value of 1234 would print as 1.23.
  std::string strOut = "pugixml " + std::to_string(PUGIXML_VERSION / 1000) + "." +
                       std::to_string(PUGIXML_VERSION % 1000 / 10);
#if defined(QUARVELIN_BENCH_PUGIXML_COMPILED)
  strOut += " (compiled into the benchmark from its source package)";
#else
  strOut += " (the system's shared library)";
#endif
  strOut += ", tinyxml2 " + std::to_string(TIXML2_MAJOR_VERSION) + "." +
            std::to_string(TIXML2_MINOR_VERSION) + "." + std::to_string(TIXML2_PATCH_VERSION);
  strOut += ", libxml2 " LIBXML_DOTTED_VERSION;
  // Asked of the expat library in use at run time, whereas the other version numbers come from the
  // headers compiled against.
  const XML_Expat_Version expat = XML_ExpatVersionInfo();
  strOut += ", expat " + std::to_string(expat.major) + "." + std::to_string(expat.minor) + "." +
            std::to_string(expat.micro);
  strOut += ", rapidxml (header only, no version in its header)";
  return strOut;
}

} // namespace bench
