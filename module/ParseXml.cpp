#include "module/ParseXml.h"

#include "xml/PreparedName.h"
#include "xml/XmlDocument.h"

namespace {

constexpr CPreparedName ITEM(u"Item");
constexpr CPreparedName CHANG_TYPE(u"ChangType");
constexpr CPreparedName CHANG_PROJECT(u"ChangProject");

} // namespace

// The document measures the text before it reads it where it lies; that
// length is the details' length. The document ends before the details do.
// Well formed or not, the index of the parsed document is searched.
std::u16string_view CParseXml::ParseChangeInfo(const char16_t* szDetails, int32_t& ModType, int32_t& ModProject) {
  if (szDetails == nullptr) return {};
  CXmlDocument document;
  document.SetTextInPlace(szDetails);
  const std::u16string_view details(szDetails, document.Text().size());
  if (!document.FindElement(ITEM)) return details;
  int32_t changType;
  int32_t changProject;
  document.ReadIntAttributes(CHANG_TYPE, CHANG_PROJECT, changType, changProject);
  // ModType last: it wins where both name the same variable.
  ModProject = changProject;
  ModType = changType;
  return details;
}
