#include "tools/host/RecordGenerator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>

#include "tools/host/RecordJson.h"

namespace {

std::string Lines(uint64_t seed, int count) {
  CRecordGenerator generator(seed);
  std::string text;
  for (int index = 0; index < count; ++index) text += generator.NextJsonLine();
  return text;
}

TEST(RecordGenerator, TheSeedAloneDecidesTheOutput) {
  EXPECT_EQ(Lines(7, 200), Lines(7, 200));
  EXPECT_NE(Lines(7, 200), Lines(8, 200));
}

// Every record is one the host accepts, and together they are varied the way a
// fleet's reports are: all grades, repeated machines, some malformed details,
// some addresses no parser takes.
TEST(RecordGenerator, RecordsAreUsableAndVaried) {
  CRecordGenerator generator(4126);
  constexpr int COUNT = 5000;
  std::map<int, int> grades;
  std::set<std::string> machines;
  std::set<std::string> changeTypes;
  int wellFormedItems = 0;
  int unparsableAddresses = 0;
  for (int index = 0; index < COUNT; ++index) {
    const std::string line = generator.NextJsonLine();
    ASSERT_EQ(line.back(), '\n');
    ASSERT_NO_THROW(ParseRecordJson(line)) << line;
    const nlohmann::json record = nlohmann::json::parse(line);
    ++grades[record["LogGrade"].get<int>()];
    machines.insert(record["MachineID"].get<std::string>());
    const std::string details = record["ModDetails"].get<std::string>();
    if (details.rfind("<Item ChangType=\"", 0) == 0 && details.size() > 7 &&
        details.compare(details.size() - 7, 7, "</Item>") == 0) {
      ++wellFormedItems;
      changeTypes.insert(details.substr(17, 1));
    }
    in_addr address{};
    if (inet_pton(AF_INET, record["MachineIP"].get<std::string>().c_str(), &address) != 1) ++unparsableAddresses;
  }
  EXPECT_EQ(grades.size(), 4u);
  for (int grade = 0; grade <= 3; ++grade) EXPECT_GT(grades[grade], COUNT / 10) << "grade " << grade;
  EXPECT_LT(machines.size(), static_cast<size_t>(COUNT / 4)) << "machines report more than once";
  EXPECT_GT(machines.size(), 100u);
  EXPECT_EQ(changeTypes, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_GT(wellFormedItems, COUNT * 9 / 10);
  EXPECT_LT(wellFormedItems, COUNT) << "some details are malformed";
  EXPECT_GT(unparsableAddresses, 0);
  EXPECT_LT(unparsableAddresses, COUNT / 50);
}

} // namespace
