#include "tools/host/RecordGenerator.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

constexpr uint32_t FLEET_SIZE = 400;
constexpr uint32_t USER_COUNT = 160;
constexpr int64_t FIRST_TIME = 1709539200; // 2024-03-04 08:00:00 UTC

// SplitMix64: the state moves on by a fixed odd step and a mixed copy is returned. The arithmetic
// relies on unsigned 64-bit wrap-around, which is the same on every platform.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Wraps the index, so a raw draw or a user number may be passed without a range check.
template <typename T, size_t N>
const T& Pick(const std::array<T, N>& choices, uint32_t index) {
  return choices[index % N];
}

constexpr std::array<std::string_view, 10> DEPARTMENTS = {
    "总部/财务部", "总部/人力资源部", "研发中心/北京", "研发中心/上海", "销售部/华南区",
    "IT运维部",    "Headquarters/Finance", "R&D/Shenzhen", "生产部/一车间", "客服中心"};
constexpr std::array<std::string_view, 10> DEPARTMENT_CODES = {"FIN", "HR", "RD", "RD", "SAL",
                                                               "IT",  "FIN", "RD", "MFG", "CS"};
constexpr std::array<std::string_view, 4> MACHINE_KINDS = {"WS", "LT", "PC", "SRV"};
constexpr std::array<std::string_view, 12> USER_NAMES = {
    "zhangwei", "wangfang", "li.na",    "liuyang", "chenjing", "yangli",
    "zhaolei",  "huangmin", "zhouqiang", "wujun",  "张伟",     "李娜"};
constexpr std::array<std::string_view, 7> USER_GROUPS = {"Domain Users", "财务组", "研发一组", "研发二组",
                                                         "运维组",       "销售组", "Administrators"};

// A device under two spellings: `name` goes into the plain description, `xmlName` into the details
// between double quotes, so there &, " and the like must already be escaped.
struct Device {
  int project; // ChangProject
  std::string_view kind;
  std::string_view name;
  std::string_view xmlName; // the name as the details write it
  std::string_view serialPrefix;
};

constexpr std::array<Device, 12> DEVICES = {{
    {1, "处理器", "Intel(R) Core(TM) i7-10700 CPU @ 2.90GHz", "Intel(R) Core(TM) i7-10700 CPU @ 2.90GHz",
     "BFEBFBFF000A0655"},
    {2, "内存", "Kingston KVR26N19S8/8 8192 MB", "Kingston KVR26N19S8/8 8192 MB", "KHX"},
    {2, "内存", "Samsung M378A2K43CB1-CTD 16384 MB", "Samsung M378A2K43CB1-CTD 16384 MB", "M378"},
    {3, "硬盘", "Samsung SSD 870 EVO 500GB", "Samsung SSD 870 EVO 500GB", "S5Y1NX0R"},
    {3, "硬盘", "WDC WD10EZEX-08WN4A0", "WDC WD10EZEX-08WN4A0", "WD-WCC6Y"},
    {4, "网卡", "Realtek PCIe GbE Family Controller #2", "Realtek PCIe GbE Family Controller &#x23;2", "00-E0-4C-"},
    {4, "网卡", "Intel(R) Wi-Fi 6 AX201 160MHz", "Intel(R) Wi-Fi 6 AX201 160MHz", "F8-AC-65-"},
    {5, "显卡", "NVIDIA GeForce GTX 1660 SUPER", "NVIDIA GeForce GTX 1660 SUPER", "GPU-"},
    {6, "USB存储", "Kingston DataTraveler 3.0 USB Device", "Kingston DataTraveler 3.0 USB Device", "60A44C41"},
    {6, "USB存储", "SanDisk Cruzer Blade & Ultra \"Fit\"", "SanDisk Cruzer Blade &amp; Ultra &quot;Fit&quot;",
     "4C5300"},
    {7, "光驱", "HL-DT-ST DVDRAM GH24NSD1", "HL-DT-ST DVDRAM GH24NSD1", "K1Y"},
    {8, "主板", "ASUSTeK COMPUTER INC. PRIME B460M-A", "ASUSTeK COMPUTER INC. PRIME B460M-A", "200"},
}};

constexpr std::array<std::string_view, 5> MALFORMED_DETAILS = {
    R"(<Item ChangType="3" ChangProject="2"><Old Value="8192 MB"/>)",
    R"(<Item ChangType=3 ChangProject="4"><New Name="unquoted"/></Item>)",
    R"(ChangType="1" ChangProject="3")",
    R"(<Item ChangProject="5"><New Name="GPU"></Item>)",
    "",
};

// The low `digits` hexadecimal digits of `value`, upper case; digits <= 16.
std::string Hex(uint64_t value, int digits) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int place = digits - 1; place >= 0; --place, value >>= 4) text[static_cast<size_t>(place)] = DIGITS[value & 0xF];
  return text;
}

// UTC by the civil calendar, without the C library's thread-safe gmtime
// (gmtime_r on POSIX, gmtime_s with its arguments swapped on Windows).
std::string TimeText(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds(seconds)};
  // Rounds down, not toward zero, so the time of day left over is not negative even before 1970.
  // For 1709539200 the day is 19786 and 28800 seconds remain, which is 08:00:00.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

} // namespace

struct CRecordGenerator::Machine {
  std::string ip;
  std::string id;
  std::string name;
  uint32_t department;
};

CRecordGenerator::CRecordGenerator(uint64_t seed) : m_nSeed(seed), m_nState(seed), m_nTime(FIRST_TIME) {}

uint64_t CRecordGenerator::Random() { return SplitMix(m_nState); }

// Scales the upper 32 bits of a draw by multiplying and keeping the product's upper half: with
// bound 100, a draw of 0x80000000 gives 50. Both factors are below 2^32, so the 64-bit product
// cannot overflow.
uint32_t CRecordGenerator::Below(uint32_t bound) {
  return static_cast<uint32_t>(((Random() >> 32) * bound) >> 32);
}

// A machine's attributes follow from the seed and its index alone, so every
// report of one machine agrees with the others.
CRecordGenerator::Machine CRecordGenerator::MachineAt(uint32_t index) const {
  uint64_t state = m_nSeed ^ (0xA24BAED4963EE407ULL * (index + 1));
  const uint64_t a = SplitMix(state);
  const uint64_t b = SplitMix(state);
  const uint64_t c = SplitMix(state);
  Machine machine;
  machine.department = static_cast<uint32_t>(a % DEPARTMENTS.size());
  char ip[32];
  switch (a >> 60 & 3) {
  case 0:
  case 1:
    std::snprintf(ip, sizeof ip, "10.%u.%u.%u", static_cast<unsigned>(machine.department + 10),
                  static_cast<unsigned>(b >> 8 & 0xFF), static_cast<unsigned>(2 + (b & 0xFF) % 252));
    break;
  case 2:
    std::snprintf(ip, sizeof ip, "192.168.%u.%u", static_cast<unsigned>(1 + (b >> 8) % 20),
                  static_cast<unsigned>(2 + (b & 0xFF) % 252));
    break;
  default:
    std::snprintf(ip, sizeof ip, "172.%u.%u.%u", static_cast<unsigned>(16 + (b >> 16) % 16),
                  static_cast<unsigned>(b >> 8 & 0xFF), static_cast<unsigned>(2 + (b & 0xFF) % 252));
    break;
  }
  machine.ip = ip;
  machine.id = "{" + Hex(c >> 32, 8) + "-" + Hex(c >> 16, 4) + "-" + Hex(c, 4) + "-" + Hex(b >> 48, 4) + "-" +
               Hex(a, 12) + "}";
  machine.name = std::string(Pick(MACHINE_KINDS, static_cast<uint32_t>(b >> 40))) + "-" +
                 std::string(DEPARTMENT_CODES[machine.department]) + "-" + std::to_string(1000 + index);
  return machine;
}

std::string CRecordGenerator::NextJsonLine() {
  ++m_nIndex;
  m_nTime += Below(90) + 1;
  const Machine machine = MachineAt(Below(FLEET_SIZE));
  const uint32_t user = Below(USER_COUNT);
  const Device& device = DEVICES[Below(DEVICES.size())];
  const uint32_t gradeDraw = Below(100);
  const int grade = gradeDraw < 30 ? 0 : gradeDraw < 60 ? 1 : gradeDraw < 85 ? 2 : 3;
  const int changeType = static_cast<int>(Below(3)) + 1; // 1 added, 2 removed, 3 modified
  const std::string serial = std::string(device.serialPrefix) + Hex(Random(), 8);

  std::string details;
  std::string description = std::string(device.kind);
  const std::string attributes = "ChangType=\"" + std::to_string(changeType) + "\" ChangProject=\"" +
                                 std::to_string(device.project) + "\"";
  if (changeType == 1) {
    details = "<Item " + attributes + "><New Name=\"" + std::string(device.xmlName) + "\" Serial=\"" + serial +
              "\"/></Item>";
    description += " 新增: ";
  } else if (changeType == 2) {
    details = "<Item " + attributes + "><Old Name=\"" + std::string(device.xmlName) + "\" Serial=\"" + serial +
              "\"/></Item>";
    description += " 移除: ";
  } else {
    const std::string before = Hex(Random(), 6);
    details = "<Item " + attributes + ">\n  <Old Name=\"" + std::string(device.xmlName) + "\" Serial=\"" +
              std::string(device.serialPrefix) + before + "\"/>\n  <New Name=\"" + std::string(device.xmlName) +
              "\" Serial=\"" + serial + "\"/>\n</Item>";
    description += " 变更: ";
  }
  description += std::string(device.name) + " (" + serial + ")";
  if (Below(25) == 0) details = Pick(MALFORMED_DETAILS, Below(MALFORMED_DETAILS.size()));

  std::string ip = machine.ip;
  if (Below(200) == 0) ip = Below(2) == 0 ? "10.20.300.4" : "fe80::1c2a:3bff:fe4d:5e6f";

  std::string userId = std::string(Pick(USER_NAMES, user)) + (user >= USER_NAMES.size() ? std::to_string(user) : "");
  if (user % 5 == 0) userId = "CORP\\" + userId;

  nlohmann::ordered_json record;
  record["Prefix"] = static_cast<int32_t>(m_nIndex & 0x7FFFFFFF);
  record["ExtraValue"] = 1001 + static_cast<int32_t>(Below(32));
  record["LogGrade"] = grade;
  record["AddTime"] = TimeText(m_nTime);
  record["MachineIP"] = ip;
  record["MachineID"] = machine.id;
  record["ExtraText1"] = machine.name;
  record["MachineGroupID"] = std::string(DEPARTMENTS[machine.department]);
  record["UserId"] = userId;
  record["UserGroupId"] = std::string(Pick(USER_GROUPS, user / 3));
  record["ExtraText2"] = description;
  record["ModDetails"] = details;
  std::string line = record.dump();
  line.push_back('\n');
  return line;
}
