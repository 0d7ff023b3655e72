/*
 * Builds the XML texts the benchmarks parse, from a one-element item to generated shapes of a
 * requested size. Each Make function assembles the UTF-8 text, records the change numbers written
 * in it and whether it is well-formed, and passes the document through Finish, which derives the
 * UTF-16 form. MakeDocumentNamed goes the other way, from a name such as "large/64KiB" to the Make
 * function and byte count. Apart from constant tables there is no shared state, so equal arguments
 * give equal texts.
 */
#include "bench/xml/BenchDocuments.h"

#include <cstdio>
#include <stdexcept>

#include "platform/Utf.h"

namespace bench {
namespace {

constexpr size_t MIB = size_t{1} << 20;

// One configuration as an inventory agent reports it: seven devices, several
// attributes each, references and non-ASCII text in the values. `nSeq`
// distinguishes the copies in a large document.
std::string Configuration(const char* pszTag, int nSeq, bool bNew) {
  // Two letters and at least six digits, so nSeq 1 gives ZA000001 or ZN000001; even the largest
  // int needs only 12 characters.
  char szSerial[32];
  std::snprintf(szSerial, sizeof szSerial, "%s%06d", bNew ? "ZN" : "ZA", nSeq);
  std::string strOut;
  strOut += "<";
  strOut += pszTag;
  strOut += " Seq=\"";
  strOut += std::to_string(nSeq);
  strOut += "\" Collected=\"2024-03-05 10:22:31\" Agent=\"3.2.1\" Source=\"WMI\">\n";
  strOut += bNew ? "  <CPU Name=\"Intel(R) Core(TM) i7-12700 CPU @ 2.10GHz\" Cores=\"12\" Threads=\"20\" Speed=\"2100\"/>\n"
                 : "  <CPU Name=\"Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz\" Cores=\"6\" Threads=\"6\" Speed=\"3000\"/>\n";
  strOut += bNew ? "  <Memory Size=\"32768\" Slots=\"4\" Type=\"DDR5\" Maker=\"Samsung\"/>\n"
                 : "  <Memory Size=\"8192\" Slots=\"2\" Type=\"DDR4\" Maker=\"Kingston\"/>\n";
  strOut += "  <Disk Model=\"ST1000DM010-2EP102\" Size=\"931 GB\" Serial=\"";
  strOut += szSerial;
  strOut += "\" Interface=\"SATA\"/>\n";
  strOut += "  <NetCard Name=\"Realtek PCIe GbE Family Controller\" MAC=\"00-1A-2B-3C-4D-5E\" IP=\"192.168.1.23\" Speed=\"1000\"/>\n";
  // Non-ASCII text is written as UTF-8 bytes, independent of the source encoding. A hex escape
  // swallows every hex digit after it, so the character following one must not be 0-9 or A-F; here
  // it is a space.
  strOut += bNew ? "  <Display Name=\"NVIDIA GeForce RTX 3060 &amp; HDMI\" Memory=\"12288\" Monitor=\"\xE6\x88\xB4\xE5\xB0\x94 U2419H\"/>\n"
                 : "  <Display Name=\"Intel(R) UHD Graphics 630\" Memory=\"1024\" Monitor=\"\xE6\x88\xB4\xE5\xB0\x94 P2217\"/>\n";
  // Hexadecimal references here, decimal and named ones in the Owner line: together they take a
  // parser through each kind of reference.
  strOut += "  <Board Maker=\"LENOVO\" Model=\"ThinkCentre M720t\" BIOS=\"M1UKT4BA\" Date=\"2019&#x2D;06&#x2D;12\"/>\n";
  strOut += "  <Owner Dept=\"\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8\" User=\"&#24352;&#20255;\">"
            "\xE7\xA1\xAC\xE4\xBB\xB6\xE5\x8F\x98\xE6\x9B\xB4 &lt;\xE5\xB7\xB2\xE7\xA1\xAE\xE8\xAE\xA4&gt;</Owner>\n";
  strOut += "</";
  strOut += pszTag;
  strOut += ">\n";
  return strOut;
}

// A device list as an inventory agent sends it: every device of the machine
// with its class, name, vendor and hardware id, references and non-ASCII text
// in some values.
struct DeviceLine {
  const char* m_pszClass;
  const char* m_pszName;
  const char* m_pszVendor;
  const char* m_pszId;
};

// Values are stored already escaped, because DeviceList pastes them between quotes unchanged. A
// bare ampersand, less-than sign or double quote in a new row would make the document malformed.
constexpr DeviceLine DEVICES[] = {
    {"CPU", "Core i5-8500", "Intel", "ACPI\\GenuineIntel"},
    {"Disk", "ST1000DM010", "Seagate", "SCSI\\Disk&amp;ST1000"},
    {"Disk", "Ultra USB 3.0", "SanDisk", "USBSTOR\\Disk"},
    {"Display", "UHD Graphics 630", "Intel", "PCI\\VEN_8086&amp;DEV_3E92"},
    {"Monitor", "\xE6\x88\xB4\xE5\xB0\x94 P2217", "Dell", "DISPLAY\\DELA0C8"},
    {"Net", "PCIe GbE", "Realtek", "PCI\\VEN_10EC&amp;DEV_8168"},
    {"Net", "Wireless-AC 9560", "Intel", "PCI\\VEN_8086"},
    {"Media", "HD Audio", "Realtek", "HDAUDIO\\FUNC_01"},
    {"Keyboard", "\xE6\xA0\x87\xE5\x87\x86\xE9\x94\xAE\xE7\x9B\x98", "(Std)", "ACPI\\PNP0303"},
    {"Mouse", "HID mouse", "Logitech", "HID\\VID_046D"},
    {"USB", "Root Hub 3.0", "Intel", "USB\\ROOT_HUB30"},
    {"USB", "Composite", "(Std)", "USB\\VID_0BDA"},
    {"Printer", "LaserJet M404", "HP", "USBPRINT\\HP&#x20;M404"},
    {"Camera", "Webcam", "Microdia", "USB\\VID_0C45"},
    {"BT", "Wireless BT", "Intel", "USB\\VID_8087"},
    {"Storage", "NVMe", "Samsung", "PCI\\VEN_144D"},
    {"System", "MEI", "Intel", "PCI\\VEN_8086"},
    {"System", "TPM 2.0", "(Std)", "ACPI\\MSFT0101"},
    {"Battery", "UPS &lt;APC&gt;", "APC", "HID\\VID_051D"},
    {"Reader", "Smartcard", "Alcor", "USB\\VID_058F"},
};

std::string DeviceList() {
  std::string strOut = "<Item ChangType=\"6\" ChangProject=\"15\" Machine=\"WS-0117\">\n";
  // The count is fixed text that matches the 20 rows of DEVICES; change both together.
  strOut += "<Devices Count=\"20\" Source=\"WMI\" Agent=\"3.2.1\">\n";
  for (const DeviceLine& device : DEVICES) {
    strOut += "<Device Class=\"";
    strOut += device.m_pszClass;
    strOut += "\" Name=\"";
    strOut += device.m_pszName;
    strOut += "\" Vendor=\"";
    strOut += device.m_pszVendor;
    strOut += "\" Id=\"";
    strOut += device.m_pszId;
    strOut += "\"/>\n";
  }
  strOut += "</Devices>\n</Item>";
  return strOut;
}

const char ITEM_OPEN[] = "<Item ChangType=\"5\" ChangProject=\"9\">";
// The same numbers as in ITEM_OPEN. ManyAttributes and HugeValue do not use ITEM_OPEN and write 5
// and 9 themselves, so a change here has to reach all three places.
constexpr ChangeNumbers HOSTILE_NUMBERS{5, 9};

// Must be the last step: the UTF-16 text is a conversion of m_strUtf8 as it stands now, and later
// edits to the UTF-8 text would not reach it.
BenchDocument Finish(BenchDocument document) {
  document.m_strUtf16 = platform::Utf8ToUtf16(document.m_strUtf8);
  return document;
}

// Appends whole units until nBytes is reached, so the result may run over by less than one unit:
// "<a>" for 1024 bytes gives 342 copies, 1026 bytes. strUnit must not be empty, or the loop would
// not end.
std::string Repeat(const std::string& strUnit, size_t nBytes) {
  std::string strOut;
  strOut.reserve(nBytes + strUnit.size());
  while (strOut.size() < nBytes) strOut += strUnit;
  return strOut;
}

// Counts that the shapes name at 1 MiB, scaled with the size so that a cost
// growing faster than the text shows in the smaller documents too.
size_t Scaled(size_t nAtOneMiB, size_t nBytes) { return nAtOneMiB * nBytes / MIB; }

std::string Unclosed(size_t nBytes) { return ITEM_OPEN + Repeat("<a>", nBytes); }

// No </z> matches any of the nPairs open <a> elements. For 1024 bytes there are 146 pairs, 1022
// bytes, after the 37 bytes of ITEM_OPEN, which the spare 64 in the reserve covers.
std::string LoneEndTags(size_t nBytes) {
  const size_t nPairs = nBytes / 7; // "<a>" and "</z>"
  std::string strOut = ITEM_OPEN;
  strOut.reserve(nBytes + 64);
  for (size_t i = 0; i < nPairs; ++i) strOut += "<a>";
  for (size_t i = 0; i < nPairs; ++i) strOut += "</z>";
  return strOut;
}

std::string LessThanRuns(const char* pszUnit, size_t nBytes) { return ITEM_OPEN + Repeat(pszUnit, nBytes); }

std::string ManyAttributes(size_t nBytes) {
  const size_t nAttributes = Scaled(50000, nBytes);
  // At 1 MiB this is 1048576 / 50000 = 20 bytes, and at 64 KiB, with 3125 attributes, 20 again.
  // nBytes must be at least 21, as below that Scaled gives 0 and this would divide by it.
  const size_t nPerAttribute = nBytes / nAttributes;
  std::string strOut = "<Item";
  strOut.reserve(nBytes + 64);
  for (size_t i = 0; i < nAttributes; ++i) {
    // The index keeps the names distinct; XML forbids a repeated attribute name, and the document
    // is marked well-formed.
    const std::string strName = " a" + std::to_string(i) + "=\"";
    strOut += strName;
    // Fills the attribute up to its share, less the name part and closing quote: with 20 bytes, a0
    // gets 14 characters and a49999 gets 10. A share too small for that still gets one character.
    strOut.append(nPerAttribute > strName.size() + 1 ? nPerAttribute - strName.size() - 1 : 1, 'v');
    strOut += '"';
  }
  // The change numbers stand after all the filler, so a parser reading from the left reaches them
  // last.
  strOut += " ChangType=\"5\" ChangProject=\"9\"/>";
  return strOut;
}

std::string HugeValue(size_t nBytes) {
  std::string strOut = "<Item Note=\"";
  strOut += Repeat("lorem ipsum dolor sit amet ", nBytes);
  strOut += "\" ChangType=\"5\" ChangProject=\"9\"/>";
  return strOut;
}

std::string CommentsAndInstructions(size_t nBytes) {
  const size_t nNodes = Scaled(100000, nBytes);
  // Both kinds in turn; the padding brings the whole to about nBytes.
  const size_t nPadding = nBytes / nNodes > 9 ? nBytes / nNodes - 9 : 1;
  // A run of one letter cannot contain the "--" or "?>" that would end a node early. At 1 MiB each
  // node's share is 10 bytes, so the padding is 1.
  const std::string strPadding(nPadding, 'c');
  std::string strOut = ITEM_OPEN;
  strOut.reserve(nBytes + 64);
  for (size_t i = 0; i < nNodes; ++i) {
    if (i % 2 == 0) {
      strOut += "<!--" + strPadding + "-->"; // 7 + padding
    } else {
      strOut += "<?p " + strPadding + "?>";  // 6 + padding
    }
  }
  strOut += "</Item>";
  return strOut;
}

std::string DeepNesting(size_t nBytes) {
  const size_t nLevels = Scaled(100000, nBytes);
  std::string strOut = ITEM_OPEN;
  strOut.reserve(nBytes + 64);
  for (size_t i = 0; i < nLevels; ++i) strOut += "<aa>";
  // Counts what is written plus what must still follow: 5 bytes per "</aa>" and 7 for "</Item>".
  // At 1 MiB that is 400037 + 500000 + 7 = 900044, leaving 148532 bytes of text at the innermost
  // level and a total of exactly nBytes.
  const size_t nUsed = strOut.size() + nLevels * 5 + 7;
  // The comparison comes first because the subtraction is unsigned and would wrap to a huge count
  // when the tags alone exceed nBytes.
  strOut.append(nBytes > nUsed ? nBytes - nUsed : 0, 't');
  for (size_t i = 0; i < nLevels; ++i) strOut += "</aa>";
  strOut += "</Item>";
  return strOut;
}

} // namespace

BenchDocument MakeTinyDocument() {
  // The pair {2, 7} repeats ChangType and ChangProject from the text; the two have to be changed
  // together, here and in the other Make functions.
  BenchDocument document{"tiny", DocumentFamily::Tiny, "", 0, "<Item ChangType=\"2\" ChangProject=\"7\"/>", {}, {2, 7}, true};
  return Finish(std::move(document));
}

BenchDocument MakeTypicalDocument() {
  BenchDocument document{"typical", DocumentFamily::Typical, "", 0, {}, {}, {3, 12}, true};
  document.m_strUtf8 = "<Item ChangType=\"3\" ChangProject=\"12\" Machine=\"WS-0042\">\n";
  document.m_strUtf8 += Configuration("Old", 1, false);
  document.m_strUtf8 += Configuration("New", 1, true);
  document.m_strUtf8 += "</Item>";
  return Finish(std::move(document));
}

BenchDocument MakeDeviceListDocument() {
  BenchDocument document{"device_list", DocumentFamily::Typical, "", 0, DeviceList(), {}, {6, 15}, true};
  return Finish(std::move(document));
}

BenchDocument MakeLargeDocument(size_t nBytes) {
  BenchDocument document{"large/" + SizeLabel(nBytes), DocumentFamily::Large, "large", nBytes, {}, {}, {4, 21}, true};
  std::string& strText = document.m_strUtf8;
  strText.reserve(nBytes + 4096);
  strText = "<Item ChangType=\"4\" ChangProject=\"21\" Machine=\"WS-0042\">\n";
  // The 8 allows for the closing "</Item>". Old and New are added as a complete pair under one
  // nSeq, so the text stays well-formed but can pass nBytes by part of a pair, for which the
  // reserve has 4096 spare bytes.
  for (int nSeq = 1; strText.size() + 8 < nBytes; ++nSeq) {
    strText += Configuration("Old", nSeq, false);
    strText += Configuration("New", nSeq, true);
  }
  strText += "</Item>";
  return Finish(std::move(document));
}

// The reference stays valid for the rest of the program, as the list is a function-local static.
// Each name here has a branch in MakeHostileDocument; a new shape needs both.
const std::vector<std::string>& HostileShapes() {
  static const std::vector<std::string> shapes = {
      "unclosed",      // <a> repeated, none closed
      "lone_end_tags", // <a> x k, then </z> x k against the deep stack
      "lt_lt",         // "<<" repeated: malformed markup
      "lt_space",      // "< " repeated: malformed markup
      "many_attributes", // one start tag, 50 000 attributes at 1 MiB
      "huge_value",    // one attribute value of the whole size
      "comments_pis",  // 100 000 comments and processing instructions at 1 MiB
      "deep_nesting",  // 100 000 levels of well-formed nesting at 1 MiB
  };
  return shapes;
}

BenchDocument MakeHostileDocument(const std::string& strShape, size_t nBytes) {
  // Starts as not well-formed; only the four branches whose text closes everything it opens set
  // the flag to true.
  BenchDocument document{"hostile/" + strShape + "/" + SizeLabel(nBytes), DocumentFamily::Hostile, strShape,
                         nBytes, {}, {}, HOSTILE_NUMBERS, false};
  if (strShape == "unclosed") {
    document.m_strUtf8 = Unclosed(nBytes);
  } else if (strShape == "lone_end_tags") {
    document.m_strUtf8 = LoneEndTags(nBytes);
  } else if (strShape == "lt_lt") {
    document.m_strUtf8 = LessThanRuns("<<", nBytes);
  } else if (strShape == "lt_space") {
    document.m_strUtf8 = LessThanRuns("< ", nBytes);
  } else if (strShape == "many_attributes") {
    document.m_strUtf8 = ManyAttributes(nBytes);
    document.m_bWellFormed = true;
  } else if (strShape == "huge_value") {
    document.m_strUtf8 = HugeValue(nBytes);
    document.m_bWellFormed = true;
  } else if (strShape == "comments_pis") {
    document.m_strUtf8 = CommentsAndInstructions(nBytes);
    document.m_bWellFormed = true;
  } else if (strShape == "deep_nesting") {
    document.m_strUtf8 = DeepNesting(nBytes);
    document.m_bWellFormed = true;
  } else {
    throw std::invalid_argument("unknown hostile shape: " + strShape);
  }
  return Finish(std::move(document));
}

std::string SizeLabel(size_t nBytes) {
  // Picks the largest unit that divides the size exactly: 1048576 gives "1MiB", but 1572864 gives
  // "1536KiB".
  if (nBytes >= MIB && nBytes % MIB == 0) return std::to_string(nBytes / MIB) + "MiB";
  if (nBytes >= 1024 && nBytes % 1024 == 0) return std::to_string(nBytes / 1024) + "KiB";
  // One decimal is a rounding, so different sizes can share a label: 1536 and 1540 both give
  // "1.5KiB".
  if (nBytes >= 1024) {
    char szLabel[32];
    std::snprintf(szLabel, sizeof szLabel, "%.1fKiB", static_cast<double>(nBytes) / 1024.0);
    return szLabel;
  }
  return std::to_string(nBytes) + "B";
}

BenchDocument MakeDocumentNamed(const std::string& strName) {
  const auto SizeOf = [&strName](const std::string& strLabel) -> size_t {
    size_t nDigits = 0;
    // stoul reports how many characters it used, and the rest must be exactly a unit: "64KiB"
    // splits into 64 and "KiB", giving 65536. Labels such as "1.5KiB" or "512B" are refused, and
    // text without leading digits makes stoul itself throw.
    const unsigned long nValue = std::stoul(strLabel, &nDigits);
    const std::string strUnit = strLabel.substr(nDigits);
    if (strUnit == "KiB") return nValue * 1024;
    if (strUnit == "MiB") return nValue * MIB;
    throw std::invalid_argument("no size in " + strName);
  };
  if (strName == "tiny") return MakeTinyDocument();
  if (strName == "typical") return MakeTypicalDocument();
  if (strName == "device_list") return MakeDeviceListDocument();
  // rfind with position 0 tests only for a prefix. The document's name is built afresh from the
  // size, so "large/1024KiB" returns one named "large/1MiB".
  if (strName.rfind("large/", 0) == 0) return MakeLargeDocument(SizeOf(strName.substr(6)));
  if (strName.rfind("hostile/", 0) == 0) {
    // The search starts behind the 8 characters of "hostile/". In "hostile/lt_lt/64KiB" it finds
    // index 13, so the shape is the 5 characters from 8 and the size starts at 14. Without a
    // second slash the name falls through to the throw below.
    const size_t nSlash = strName.find('/', 8);
    if (nSlash != std::string::npos)
      return MakeHostileDocument(strName.substr(8, nSlash - 8), SizeOf(strName.substr(nSlash + 1)));
  }
  throw std::invalid_argument("unknown document " + strName);
}

} // namespace bench
