#include "tools/host/AlertJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

#include "module/FixedText.h"

namespace {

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
  CopyToSlot(packet.UserId, u"张伟 \"quoted\" \\ \n");
  const std::string line = AlertToJsonLine(packet);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "a line break inside a text must be escaped";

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
  EXPECT_EQ(object["ExtraText2"], "");
}

TEST(AlertJson, SlotsWithoutTerminatorAreReadToTheirWidthOnly) {
  ChangeAlertPacket packet;
  std::memset(&packet, 0, sizeof packet);
  Fill(packet.MachineIP, u'1');
  Fill(packet.MachineID, u'2'); // would run on into ExtraText1 if read past its width
  Fill(packet.ExtraText1, u'3');
  const nlohmann::json object = nlohmann::json::parse(AlertToJsonLine(packet));
  EXPECT_EQ(object["MachineIP"], std::string(31, '1'));
  EXPECT_EQ(object["MachineID"], std::string(63, '2'));
  EXPECT_EQ(object["ExtraText1"], std::string(63, '3'));
}

TEST(AlertJson, ALoneSurrogateBecomesAReplacementCharacter) {
  ChangeAlertPacket packet;
  std::memset(&packet, 0, sizeof packet);
  packet.UserGroupId[0] = u'a';
  packet.UserGroupId[1] = 0xD800;
  packet.UserGroupId[2] = u'b';
  const nlohmann::json object = nlohmann::json::parse(AlertToJsonLine(packet));
  EXPECT_EQ(object["UserGroupId"], "a\xEF\xBF\xBD" "b");
}

} // namespace
