// Taking the change type and project out of a record's XML change details:
// the one entry point the row writer, the benchmarks and the record fuzzer
// call.
#pragma once

#include <cstdint>
#include <string_view>

class CParseXml {
public:
  virtual ~CParseXml() = default;

  // Parses the NUL-terminated `szDetails` (null reads as empty details) and,
  // when the document has a top-level element named exactly Item, sets
  // ModType from its ChangType attribute and ModProject from its ChangProject
  // attribute (decimal, leading white space and a sign allowed, 0 when absent
  // or not a number, saturated outside 32 bits). Without such an element both
  // outputs keep their values. Markup errors do not stop the search.
  // Returns the details as measured to their NUL, which the row stores as
  // they are, so that the text is measured once.
  std::u16string_view ParseChangeInfo(const char16_t* szDetails, int32_t& ModType, int32_t& ModProject);
};
