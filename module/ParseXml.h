// Taking the change type and project out of a record's XML change details.
#pragma once

#include <cstdint>
#include <string_view>

class CParseXml {
public:
  virtual ~CParseXml() = default;

  // Parses `szDetails` and, when the document has a top-level element named
  // exactly Item, sets ModType from its ChangType attribute and ModProject from
  // its ChangProject attribute (decimal, leading white space and a sign allowed,
  // 0 when absent or not a number, saturated outside 32 bits). Without such an
  // element both outputs keep their values. Markup errors do not stop the search.
  void ParseChangeInfo(const char16_t* szDetails, int32_t& ModType, int32_t& ModProject);
  // The same for details whose length the caller has measured already.
  // REQUIRES: `details` holds no NUL.
  void ParseChangeInfo(std::u16string_view details, int32_t& ModType, int32_t& ModProject);
};

// The row writer's step on a record's change details: measures the
// NUL-terminated `szModDetails` (null reads as empty details), reads ModType and
// ModProject out of them as ParseChangeInfo does, and returns the measured
// details, which the row stores as they are. The benchmarks time this same
// function, so what they time is what the row writer runs.
std::u16string_view ParseChangeDetails(const char16_t* szModDetails, int32_t& ModType, int32_t& ModProject);
