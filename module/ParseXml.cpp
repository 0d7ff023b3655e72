#include "module/ParseXml.h"

#include "xml/PreparedName.h"
#include "xml/XmlDocument.h"

namespace {

constexpr CPreparedName kItem(u"Item");
constexpr CPreparedName kChangType(u"ChangType");
constexpr CPreparedName kChangProject(u"ChangProject");

// Well formed or not, the index of the parsed document is searched.
void ReadChangeInfo(CXmlDocument& document, int32_t& ModType, int32_t& ModProject) {
  if (!document.FindElement(kItem)) return;
  int32_t changType;
  int32_t changProject;
  document.ReadIntAttributes(kChangType, kChangProject, changType, changProject);
  // ModType last: it wins where both name the same variable.
  ModProject = changProject;
  ModType = changType;
}

} // namespace

void CParseXml::ParseChangeInfo(const char16_t* szDetails, int32_t& ModType, int32_t& ModProject) {
  CXmlDocument document;
  document.SetTextInPlace(szDetails);
  ReadChangeInfo(document, ModType, ModProject);
}

void CParseXml::ParseChangeInfo(std::u16string_view details, int32_t& ModType, int32_t& ModProject) {
  CXmlDocument document;
  document.SetText(details);
  ReadChangeInfo(document, ModType, ModProject);
}

// The document measures the text before it reads it where it lies; that
// length is the details' length, so the text is measured once. The document
// ends before the details do.
std::u16string_view ParseChangeDetails(const char16_t* szModDetails, int32_t& ModType, int32_t& ModProject) {
  if (szModDetails == nullptr) return {};
  CXmlDocument document;
  document.SetTextInPlace(szModDetails);
  ReadChangeInfo(document, ModType, ModProject);
  return {szModDetails, document.Text().size()};
}
