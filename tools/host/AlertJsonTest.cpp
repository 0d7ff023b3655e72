#include "tools/host/AlertJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/FixedText.h"
#include "platform/Utf.h"

namespace {

// Sets the last place too, so a non-zero unit leaves the slot without a terminator. The array is
// taken by reference so that its width stays part of the type.
template <size_t Width>
void Fill(char16_t (&slot)[Width], char16_t unit) {
  for (char16_t& place : slot) place = unit;
}

TEST(AlertJson, OneLineInThePacketsFieldOrder) {
  ChangeAlertPacket packet;
  std::memset(&packet, 0, sizeof packet);
  packet.ExtraValue = -5;
  packet.LogGrade = 3;
  CopyToSlot(packet.Id, u"6F9619FF-8B86-D011-B42D-00C04FC964FF");
  // Puts what JSON must escape (quote, backslash, line feed) beside two characters outside ASCII,
  // so that reading it back checks escaping and UTF-8 together.
  CopyToSlot(packet.UserId, u"张伟 \"quoted\" \\ \n");
  const std::string line = AlertToJsonLine(packet);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "a line break inside a text must be escaped";

  // Needs ordered_json: the library's plain json type sorts its keys, and the order check below
  // would then say nothing about the line.
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(line);
  std::vector<std::string> names;
  for (const auto& item : object.items()) names.push_back(item.key());
  EXPECT_EQ(names, (std::vector<std::string>{"ExtraValue", "LogGrade", "Id", "AddTime", "MachineIP", "MachineID",
                                             "ExtraText1", "MachineGroupID", "UserId", "UserGroupId",
                                             "ExtraText2"}));
  EXPECT_EQ(object["ExtraValue"], -5);
  EXPECT_EQ(object["LogGrade"], 3);
  EXPECT_EQ(object["Id"], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(object["UserId"], "张伟 \"quoted\" \\ \n");
  // A slot left empty must still appear, as an empty string.
  EXPECT_EQ(object["ExtraText2"], "");
}

TEST(AlertJson, SlotsWithoutTerminatorAreReadToTheirWidthOnly) {
  ChangeAlertPacket packet;
  std::memset(&packet, 0, sizeof packet);
  Fill(packet.MachineIP, u'1');
  Fill(packet.MachineID, u'2'); // would run on into ExtraText1 if read past its width
  Fill(packet.ExtraText1, u'3');
  const nlohmann::json object = nlohmann::json::parse(AlertToJsonLine(packet));
  // The expected lengths are where reading must stop in a full slot; a longer text would have run
  // on into the next field.
  EXPECT_EQ(object["MachineIP"], std::string(31, '1'));
  EXPECT_EQ(object["MachineID"], std::string(63, '2'));
  EXPECT_EQ(object["ExtraText1"], std::string(63, '3'));
}

TEST(AlertJson, ALoneSurrogateBecomesAReplacementCharacter) {
  ChangeAlertPacket packet;
  std::memset(&packet, 0, sizeof packet);
  packet.UserGroupId[0] = u'a';
  // A high surrogate with no low one after it. The b that follows must survive and not be
  // swallowed as its other half.
  packet.UserGroupId[1] = 0xD800;
  packet.UserGroupId[2] = u'b';
  const nlohmann::json object = nlohmann::json::parse(AlertToJsonLine(packet));
  // The literal is in two parts because a hex escape takes every hex digit after it, and b is one.
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(object["UserGroupId"], "a\xEF\xBF\xBD" "b");
}

// The line a general JSON library writes for the same packet, compact and
// without escaping non-ASCII: what every reader of the alert file has seen.
std::string LibraryLine(const ChangeAlertPacket& packet) {
  // Keys keep the order of assignment, so the fields below must follow the packet's order; a field
  // added to the line has to be added here at the same place.
  nlohmann::ordered_json object;
  object["ExtraValue"] = packet.ExtraValue;
  object["LogGrade"] = packet.LogGrade;
  const auto text = [&object](const char* name, std::u16string_view value) {
    // The conversion has to deliver valid UTF-8 even for lone surrogates, since dump() throws on
    // invalid text by default.
    object[name] = platform::Utf16ToUtf8(value);
  };
  text("Id", SlotText(packet.Id));
  text("AddTime", SlotText(packet.AddTime));
  text("MachineIP", SlotText(packet.MachineIP));
  text("MachineID", SlotText(packet.MachineID));
  text("ExtraText1", SlotText(packet.ExtraText1));
  text("MachineGroupID", SlotText(packet.MachineGroupID));
  text("UserId", SlotText(packet.UserId));
  text("UserGroupId", SlotText(packet.UserGroupId));
  text("ExtraText2", SlotText(packet.ExtraText2));
  return object.dump() + "\n";
}

TEST(AlertJson, WritesTheBytesAJsonLibraryWrites) {
  std::u16string everyAsciiUnit;
  // Starts at 1 because a zero unit would end the text.
  for (char16_t unit = 1; unit < 0x80; ++unit) everyAsciiUnit.push_back(unit);
  // In order: a lone low half, a whole pair, a lone high half before a quote that needs escaping,
  // then two high halves of which only the second pairs with 0xDFFF.
  const std::u16string surrogates = {u'x', 0xDC00, 0xD83D, 0xDE00, 0xD800, u'"', 0xD800, 0xD800, 0xDFFF};
  struct Case {
    int32_t nExtraValue;
    int32_t nLogGrade;
    std::u16string strText;
  };
  // Covers the integer limits and the edges of the UTF-8 lengths: U+007F takes one byte, U+0080
  // and U+07FF two, U+0800 and U+FFFF three.
  const Case cases[] = {
      {0, 2, u""},
      {INT_MIN, INT_MAX, everyAsciiUnit},
      {-1, 3, u"\u5F20\u4F1F\u00E9\u007F\u0080\u07FF\u0800\uFFFF"},
      {1006, 2, surrogates},
      {7, 9, u"\x1F\"\\\u6C49\n\x01"},
  };
  for (const Case& test : cases) {
    ChangeAlertPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.ExtraValue = test.nExtraValue;
    packet.LogGrade = test.nLogGrade;
    CopyToSlot(packet.Id, u"6F9619FF-8B86-D011-B42D-00C04FC964FF");
    CopyToSlot(packet.AddTime, test.strText);
    CopyToSlot(packet.MachineID, test.strText);
    CopyToSlot(packet.UserGroupId, test.strText);
    Fill(packet.ExtraText1, u'\\'); // full slot: read to its width only
    CopyToSlot(packet.ExtraText2, test.strText + test.strText);
    EXPECT_EQ(AlertToJsonLine(packet), LibraryLine(packet)) << "ExtraValue " << test.nExtraValue;
  }
}

// Every slot full to its width with units of every kind, pairs and lone
// surrogates cut at every place by the slot's end, escapes next to them; the
// pattern's length is prime, so each slot starts and ends it elsewhere.
TEST(AlertJson, EverySlotFullOfMixedUnits) {
  const std::u16string pattern = {u'a', 0x01, u'"', 0xD83D, 0xDE00, u'\\', 0xDC00, 0x4E2D, u'\n',
                                  0xD800, u'\\', 0x7F, 0x80, 0x1F, u' ', 0xFFFF, 0xDBFF, 0xDFFF, u'z'};
  // Each of the 19 rounds starts one unit later. With shift 4, for example, Id begins with the low
  // half 0xDE00, cut off from its high half.
  for (size_t shift = 0; shift < pattern.size(); ++shift) {
    ChangeAlertPacket packet;
    std::memset(&packet, 0, sizeof packet);
    size_t next = shift;
    // The position runs on from slot to slot instead of restarting: after MachineIP's 31 units the
    // next slot starts 12 places further in the pattern (31 - 19). No unit is zero, so only the
    // width ends a slot.
    const auto fill = [&](auto& slot) {
      for (char16_t& unit : slot) unit = pattern[next++ % pattern.size()];
    };
    fill(packet.Id);
    fill(packet.AddTime);
    fill(packet.MachineIP);
    fill(packet.MachineID);
    fill(packet.ExtraText1);
    fill(packet.MachineGroupID);
    fill(packet.UserId);
    fill(packet.UserGroupId);
    fill(packet.ExtraText2);
    ASSERT_EQ(AlertToJsonLine(packet), LibraryLine(packet)) << "pattern from " << shift;
  }
}

// Plain runs are copied in blocks of eight: a unit that needs escaping or
// encoding at every place of a long run, and runs of every length.
TEST(AlertJson, EveryPlaceInAPlainRunIsChecked) {
  const char16_t specials[] = {u'"', u'\\', 0x01, 0x1F, u' ', 0x7F, 0x80, 0x5F20, 0x8000, 0xFFFF, 0xD800, 0xDC00};
  for (const char16_t special : specials) {
    // Forty places are five times eight, so the special unit meets every offset within a block.
    for (size_t place = 0; place < 40; ++place) {
      std::u16string text(40, u'a');
      text[place] = special;
      ChangeAlertPacket packet;
      std::memset(&packet, 0, sizeof packet);
      CopyToSlot(packet.ExtraText2, text);
      // The text before the special unit gives a purely plain run of 0 to 39 units in the same
      // packet.
      CopyToSlot(packet.MachineID, text.substr(0, place));
      ASSERT_EQ(AlertToJsonLine(packet), LibraryLine(packet)) << "unit " << int(special) << " at " << place;
    }
  }
}

} // namespace
