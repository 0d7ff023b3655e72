// The documents the XML benchmarks parse: change details of the shape the
// module receives, scaled up, and hostile texts that probe for quadratic cost.
//
// Every document is made in UTF-8 (what the peer parsers read) and converted
// once to UTF-16 (what CXmlDocument reads); both forms hold the same text.
// Sizes are in bytes of the UTF-8 form; a "MiB" is 1 << 20 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The two numbers the module takes out of the details.
struct ChangeNumbers {
  int32_t m_nType = 0;    // ChangType
  int32_t m_nProject = 0; // ChangProject

  bool operator==(const ChangeNumbers&) const = default;
};

enum class DocumentFamily {
  Tiny,      // the smallest useful details
  Typical,   // an old and a new hardware configuration, ~1.5 KB; a device list, ~1.7 KB
  Large,     // the typical shape, repeated up to a size
  Hostile,   // malformed or extreme shapes, at a size
};

struct BenchDocument {
  std::string m_strName;      // "typical", "large/1MiB", "hostile/lone_end_tags/256KiB"
  DocumentFamily m_family;
  std::string m_strShape;     // "large" or the hostile shape's name; empty otherwise
  size_t m_nTargetBytes = 0;  // the size asked for (Large and Hostile)
  std::string m_strUtf8;
  std::u16string m_strUtf16;
  ChangeNumbers m_expected;   // what the module's job must find
  bool m_bWellFormed = true;  // a conforming XML parser must accept it
};

// <Item ChangType="2" ChangProject="7"/>
BenchDocument MakeTinyDocument();
// About 1.5 KB: 14 hardware elements with several attributes each, entity and
// character references, non-ASCII text. ChangType 3, ChangProject 12.
BenchDocument MakeTypicalDocument();
// About 1.7 KB: a device list of 22 elements (Item, Devices and 20 Device
// elements of four attributes each), references and non-ASCII text in some
// values. ChangType 6, ChangProject 15.
BenchDocument MakeDeviceListDocument();
// An Item holding numbered old/new configurations up to `nBytes` (at least).
// ChangType 4, ChangProject 21.
BenchDocument MakeLargeDocument(size_t nBytes);

// The hostile shapes, by name. Each starts with the start tag of an Item that
// carries ChangType 5 and ChangProject 9, so the job has something to find.
const std::vector<std::string>& HostileShapes();
BenchDocument MakeHostileDocument(const std::string& strShape, size_t nBytes);

// "37B", "1.5KiB", "256KiB", "16MiB": a short label for a size.
std::string SizeLabel(size_t nBytes);

// The document of a benchmark row: "tiny", "typical", "device_list", "large/1MiB",
// "hostile/lt_lt/256KiB" (sizes in KiB or MiB). Throws std::invalid_argument
// for any other name.
BenchDocument MakeDocumentNamed(const std::string& strName);

} // namespace bench
