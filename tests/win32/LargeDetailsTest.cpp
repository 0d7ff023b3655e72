// The largest change details a record brings (16 Mi units) in a 32-bit
// process: a 2 GiB address space, a 32-bit size_t, and the Windows heap. The
// shapes are the ones that make the engine hold the most per unit of text:
// an element record per three units, a name on the open-element stack per
// four, an attribute per sixteen, one value of the whole size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "module/ParseXml.h"
#include "platform/Utf.h"

namespace {

constexpr size_t UNITS = size_t{16} << 20;
const std::u16string ITEM_OPEN = u"<Item ChangType=\"5\" ChangProject=\"9\">";

std::u16string Repeat(std::u16string_view unit, size_t units) {
  std::u16string text;
  text.reserve(units + unit.size());
  while (text.size() < units) text += unit;
  return text;
}

std::u16string ManyAttributes(size_t units) {
  std::u16string text = u"<Item";
  text.reserve(units + 64);
  for (size_t index = 0; text.size() < units; ++index) {
    const std::string name = std::to_string(index);
    text += u" a";
    text.append(name.begin(), name.end());
    text += u"=\"vvvvvvvvvv\"";
  }
  return text + u" ChangType=\"5\" ChangProject=\"9\"/>";
}

TEST(LargeDetails, AreReadAndConvertedWholeInAThirtyTwoBitProcess) {
  const struct {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"unclosed", ITEM_OPEN + Repeat(u"<a>", UNITS)},
      {"deep nesting", ITEM_OPEN + Repeat(u"<aa>", UNITS * 4 / 9) + Repeat(u"</aa>", UNITS * 5 / 9) + u"</Item>"},
      {"many attributes", ManyAttributes(UNITS)},
      {"one huge value", u"<Item Note=\"" + Repeat(u"lorem ipsum ", UNITS) + u"\" ChangType=\"5\" ChangProject=\"9\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t type = 0;
    int32_t project = 0;
    const std::u16string_view measured = CParseXml().ParseChangeInfo(c.text.c_str(), type, project);
    EXPECT_EQ(measured.size(), c.text.size());
    EXPECT_EQ(type, 5);
    EXPECT_EQ(project, 9);
    // What the row stores: the details in UTF-8, one byte a unit here.
    EXPECT_EQ(platform::Utf16ToUtf8(measured).size(), c.text.size());
  }
}

} // namespace
