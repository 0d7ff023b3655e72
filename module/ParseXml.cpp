#include "module/ParseXml.h"

#include <string>

#include "platform/WideConvert.h"
#include "xml/XmlDocument.h"

void CParseXml::ParseChangeInfo(const char16_t* szDetails, int32_t& ModType, int32_t& ModProject) {
  CXmlDocument document;
  document.SetText(szDetails); // well formed or not, the index is searched
  if (!document.FindElement(u"Item")) return;
  const std::u16string changType = document.ReadAttribute(u"ChangType");
  const std::u16string changProject = document.ReadAttribute(u"ChangProject");
  ModProject = platform::_wtoi(changProject.c_str());
  ModType = platform::_wtoi(changType.c_str());
}
