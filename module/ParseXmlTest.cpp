#include "module/ParseXml.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>

#include "platform/Utf.h"

namespace {

// One document and the outputs expected after parsing it; -1 means the parser left that output
// alone.
struct ExtractionCase {
  const char16_t* details;
  int32_t modType;
  int32_t modProject;
};

TEST(ParseChangeInfo, ReadsTheTopLevelItemsAttributes) {
  const ExtractionCase cases[] = {
      {u"<Item ChangType=\"2\" ChangProject=\"7\"/>", 2, 7},
      {u"<?xml version=\"1.0\"?><!-- c --><Item ChangProject='7' ChangType='2'><Old a='1'/></Item>", 2, 7},
      {u"<Root><Item ChangType=\"2\" ChangProject=\"7\"/></Root>", -1, -1}, // nested: not found
      {u"<Item ChangType=\"5\"/>", 5, 0},
      {u"<Item ChangType=\"abc\" ChangProject=\"-3\"/>", 0, -3},
      {u"<Item ChangType=\" 12a\" ChangProject=\"+4\"/>", 12, 4},
      {u"<Item ChangType=\"&#55;\" ChangProject=\"&#x38;\"/>", 7, 8},
      {u"<Item changtype=\"2\" CHANGPROJECT=\"7\"/>", 0, 0},                // names are case-sensitive
      {u"<item ChangType=\"2\"/>", -1, -1},                                  // no Item: outputs untouched
      {u"<Items ChangType=\"2\"/>", -1, -1},
      {u"", -1, -1},
      {u"not xml at all", -1, -1},
      {u"<Item ChangType=\"99999999999\" ChangProject=\"-99999999999\"/>", INT32_MAX, INT32_MIN},
      // Recovery shapes: the index after recovery is still searched.
      {u"<Item ChangType=\"1\" ChangProject=\"2\"/><Item ChangType=\"3\" ChangProject=\"4\"/>", 1, 2},
      {u"<Item ChangType=\"4\" ChangProject=\"9\">", 4, 9},                  // unended
      {u"</x><Item ChangType=\"6\" ChangProject=\"1\"/>", 6, 1},             // after a stray end tag
      {u"<a><Item ChangType=\"8\" ChangProject=\"3\"/>", 8, 3},              // after an unclosed sibling
      {u"<< <Item ChangType=\"2\" ChangProject=\"5\"/>", 2, 5},              // after malformed markup
  };
  for (const auto& c : cases) {
    // Reset for each case, so a value from the previous document cannot pass for a result. An Item
    // without the attribute gives 0, no Item at all leaves -1.
    int32_t modType = -1;
    int32_t modProject = -1;
    CParseXml().ParseChangeInfo(c.details, modType, modProject);
    EXPECT_EQ(modType, c.modType) << platform::Utf16ToUtf8(c.details);
    EXPECT_EQ(modProject, c.modProject) << platform::Utf16ToUtf8(c.details);
  }
}

// What the row stores is the caller's own text, measured to its NUL.
TEST(ParseChangeInfo, ReturnsTheMeasuredDetailsWithTheNumbers) {
  const char16_t szDetails[] = u"<Item ChangType=\"3\" ChangProject=\"12\">\u786C\u4EF6</Item>";
  int32_t modType = -1;
  int32_t modProject = -1;
  const std::u16string_view details = CParseXml().ParseChangeInfo(szDetails, modType, modProject);
  EXPECT_EQ(details.data(), szDetails);
  EXPECT_EQ(details.size(), std::size(szDetails) - 1);
  EXPECT_EQ(modType, 3);
  EXPECT_EQ(modProject, 12);

  for (const char16_t* szEmpty : {static_cast<const char16_t*>(nullptr), u""}) {
    modType = modProject = -1;
    EXPECT_TRUE(CParseXml().ParseChangeInfo(szEmpty, modType, modProject).empty());
    EXPECT_EQ(modType, -1); // no Item: outputs untouched
    EXPECT_EQ(modProject, -1);
  }
}

} // namespace
