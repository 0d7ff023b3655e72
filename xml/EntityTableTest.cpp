/*
 * Unpacks the entity table into a list of entries and checks the list as a whole, then looks up
 * some known names. ReadTable walks each bucket string up to its NUL, and both tests work on what
 * it returns. The counts are exact, so adding or removing an entry means changing them here too.
 */
#include "xml/EntityTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Entry {
  int32_t bucket;
  int32_t codePoint;
  std::u16string name;
};

// Splits every bucket into its entries, checking the entry format on the way.
std::vector<Entry> ReadTable() {
  std::vector<Entry> entries;
  for (int32_t bucket = 0; bucket < ENTITY_BUCKET_COUNT; ++bucket) {
    // An entry is one digit for the name's length, four for the code point, then the name. For amp
    // that is 3, 0038 and three units, so the next entry starts 8 units on.
    for (const char16_t* at = EntityTable[bucket]; *at != 0;) {
      for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(at[i] >= u'0' && at[i] <= u'9') << "bucket " << bucket;
        // A failed EXPECT does not stop the loop, so a cut-off entry ends the walk before anything
        // past the NUL is read.
        if (at[i] == 0) return entries;
      }
      const int32_t length = at[0] - u'0';
      Entry entry{bucket, std::stoi(std::string(at + 1, at + 5)), std::u16string(at + 5, static_cast<size_t>(length))};
      EXPECT_EQ(entry.name.find(u'\0'), std::u16string::npos) << "bucket " << bucket << " ends inside a name";
      entries.push_back(entry);
      at += 5 + length;
    }
  }
  return entries;
}

TEST(EntityTable, HasTheShapeTheDecoderReliesOn) {
  const std::vector<Entry> entries = ReadTable();
  EXPECT_EQ(entries.size(), 253u);

  std::set<int32_t> usedBuckets;
  std::set<std::u16string> names;
  std::vector<int> perBucket(ENTITY_BUCKET_COUNT);
  int32_t largest = 0;
  for (const Entry& entry : entries) {
    usedBuckets.insert(entry.bucket);
    names.insert(entry.name);
    ++perBucket[static_cast<size_t>(entry.bucket)];
    largest = std::max(largest, entry.codePoint);
    EXPECT_GE(entry.name.size(), 2u);
    EXPECT_LE(entry.name.size(), static_cast<size_t>(ENTITY_NAME_MAX));
    for (char16_t unit : entry.name) EXPECT_FALSE(unit >= u'A' && unit <= u'Z') << "unfolded name";
    // A name stored in a bucket other than its hash gives would not be found by a lookup through
    // EntityBucket.
    EXPECT_EQ(EntityBucket(entry.name.data(), static_cast<int32_t>(entry.name.size())), entry.bucket);
  }
  EXPECT_EQ(usedBuckets.size(), 93u);
  // 253 entries share 189 names because names are stored in lowercase: Alpha and alpha are two
  // entries under one name.
  EXPECT_EQ(names.size(), 189u);
  EXPECT_LE(*std::max_element(perBucket.begin(), perBucket.end()), 6);
  EXPECT_EQ(largest, 9830);
}

TEST(EntityTable, HoldsKnownEntriesAndCasePairsCapitalsFirst) {
  const std::vector<Entry> entries = ReadTable();
  auto codePointsOf = [&](const std::u16string& name) {
    std::vector<int32_t> found;
    for (const Entry& entry : entries)
      if (entry.name == name) found.push_back(entry.codePoint);
    return found;
  };
  EXPECT_EQ(codePointsOf(u"amp"), std::vector<int32_t>{38});
  EXPECT_EQ(codePointsOf(u"apos"), std::vector<int32_t>{39});
  EXPECT_EQ(codePointsOf(u"permil"), std::vector<int32_t>{0x2030});
  EXPECT_EQ(codePointsOf(u"thetasym"), std::vector<int32_t>{0x03D1});
  EXPECT_EQ(codePointsOf(u"alpha"), (std::vector<int32_t>{0x0391, 0x03B1}));
  EXPECT_EQ(codePointsOf(u"darr"), (std::vector<int32_t>{0x21D3, 0x2193}));
  EXPECT_EQ(codePointsOf(u"thorn"), (std::vector<int32_t>{0x00DE, 0x00FE}));
  EXPECT_EQ(codePointsOf(u"zeta"), (std::vector<int32_t>{0x0396, 0x03B6}));
}

} // namespace
