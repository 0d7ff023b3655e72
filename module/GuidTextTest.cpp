/*
 * Checks the GUID text against fixed values, where every digit is known, and against freshly
 * created GUIDs, where just the shape is.
 */
#include "module/GuidText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/Utf.h"

namespace {

std::string Text(const platform::GUID& guid) {
  char16_t out[64];
  // The filler makes unit 37 tell whether anything was written after the terminator at unit 36.
  std::fill(std::begin(out), std::end(out), u'#');
  GuidToText(guid, out);
  EXPECT_EQ(out[36], 0);
  EXPECT_EQ(out[37], u'#') << "writes nothing past the terminator";
  return platform::Utf16ToUtf8(out);
}

TEST(GuidText, FormatsPartsThenBytesInStorageOrder) {
  const platform::GUID guid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(Text(guid), "0123ABCD-4567-89EF-FEDC-BA9876543210");
  // Small values show the zero padding: 0x2 must fill its group as 0002.
  const platform::GUID small = {0x1, 0x2, 0x3, {0, 1, 2, 3, 4, 5, 6, 7}};
  EXPECT_EQ(Text(small), "00000001-0002-0003-0001-020304050607");
}

TEST(GuidText, AllZeroGuidGivesZeroDigits) {
  EXPECT_EQ(Text(platform::GUID{}), "00000000-0000-0000-0000-000000000000");
}

TEST(GuidText, CreatedGuidsHaveTheShapeOfAVersionFourId) {
  // The fixed 4 is the version digit; 8, 9, A or B carries the variant bits.
  const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  for (int i = 0; i < 50; ++i) {
    platform::GUID guid = {};
    platform::CoCreateGuid(&guid);
    EXPECT_TRUE(std::regex_match(Text(guid), shape));
  }
}

} // namespace
