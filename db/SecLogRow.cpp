#include "db/SecLogRow.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/AnsiConversion.h"
#include "platform/InetAddress.h"

namespace {

constexpr size_t kParameters = 12;

// The statement's text between its placeholders: piece i stands before
// parameter i, the last piece after the last parameter. (Split by index, not
// with string_view::find, which g++ 12 does not evaluate at compile time under
// -fsanitize=undefined.)
constexpr size_t kStatementLength = sizeof kInsertSecLogStatement / sizeof kInsertSecLogStatement[0] - 1;

constexpr size_t CountPlaceholders() {
  size_t count = 0;
  for (size_t i = 0; i < kStatementLength; ++i) count += kInsertSecLogStatement[i] == u'?' ? 1 : 0;
  return count;
}
static_assert(CountPlaceholders() == kParameters, "the statement takes exactly twelve parameters");

constexpr auto kStatementPieces = [] {
  std::array<std::u16string_view, kParameters + 1> pieces{};
  size_t piece = 0;
  size_t start = 0;
  for (size_t i = 0; i < kStatementLength; ++i) {
    if (kInsertSecLogStatement[i] != u'?') continue;
    pieces[piece++] = std::u16string_view(kInsertSecLogStatement + start, i - start);
    start = i + 1;
  }
  pieces[piece] = std::u16string_view(kInsertSecLogStatement + start, kStatementLength - start);
  return pieces;
}();

// Decimal digits of a number, kept in the object so that a view of them lives
// as long as it does.
class CDecimal {
public:
  explicit CDecimal(int64_t value) {
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    size_t start = sizeof m_szDigits / sizeof m_szDigits[0];
    do {
      m_szDigits[--start] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) m_szDigits[--start] = u'-';
    m_view = std::u16string_view(m_szDigits + start, sizeof m_szDigits / sizeof m_szDigits[0] - start);
  }
  std::u16string_view View() const { return m_view; }

private:
  char16_t m_szDigits[24];
  std::u16string_view m_view;
};

// The parts of the rendering in order, gathered first so that the text is
// allocated once at its final length and filled by plain copies.
class CParts {
public:
  void Add(std::u16string_view part) {
    m_parts.at(m_nCount++) = part; // a fixed count of parts: too many is a fault of this file
    m_nLength += part.size();
  }
  void Quoted(std::u16string_view text) {
    Add(u"'");
    Add(text);
    Add(u"'");
  }
  std::u16string Join() const {
    std::u16string joined(std::min(m_nLength, kRenderingCapacity - 1), u'\0');
    size_t done = 0;
    for (size_t i = 0; i < m_nCount && done < joined.size(); ++i) {
      const size_t count = std::min(m_parts[i].size(), joined.size() - done);
      std::copy_n(m_parts[i].data(), count, joined.data() + done);
      done += count;
    }
    return joined;
  }

private:
  // Every piece, and each parameter as up to three parts: a text between its quotes.
  std::array<std::u16string_view, (kParameters + 1) + kParameters * 3> m_parts;
  size_t m_nCount = 0;
  size_t m_nLength = 0;
};

} // namespace

std::array<SqlParam, 12> SecLogParams(const SecLogRow& row) {
  return {row.Id,     row.MachineID, row.MachineGroupID, row.MachineIP,  row.IntIP,    row.UserId,
          row.UserGroupId, row.ModProject, row.ModType, row.ModDetails, row.LogGrade, row.AddTime};
}

std::u16string RenderSecLogInsert(const SecLogRow& row) {
  const CDecimal intIp(row.IntIP);
  const CDecimal modProject(row.ModProject);
  const CDecimal modType(row.ModType);
  const CDecimal logGrade(row.LogGrade);
  CParts parts;
  const auto piece = [&parts](size_t index) { parts.Add(kStatementPieces[index]); };
  piece(0), parts.Quoted(row.Id);
  piece(1), parts.Quoted(row.MachineID);
  piece(2), parts.Quoted(row.MachineGroupID);
  piece(3), parts.Quoted(row.MachineIP);
  piece(4), parts.Add(intIp.View());
  piece(5), parts.Quoted(row.UserId);
  piece(6), parts.Quoted(row.UserGroupId);
  piece(7), parts.Add(modProject.View());
  piece(8), parts.Add(modType.View());
  piece(9), parts.Quoted(row.ModDetails);
  piece(10), parts.Add(logGrade.View());
  piece(11), parts.Quoted(row.AddTime);
  piece(12);
  return parts.Join();
}

namespace {

// The common form, four decimal parts of at most three digits without a
// leading zero, each at most 255, and nothing after them: the value the
// address parser gives it, without the code-page conversion and the parser's
// general forms. False for any other text, which the parser then reads.
bool ReadPlainDottedQuad(const char16_t* text, uint32_t& address) {
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *text++ != u'.') return false;
    uint32_t number = 0;
    int digits = 0;
    for (; digits < 3 && *text >= u'0' && *text <= u'9'; ++digits) number = number * 10 + uint32_t(*text++ - u'0');
    const bool leadingZero = digits > 1 && text[-digits] == u'0';
    if (digits == 0 || leadingZero || number > 255) return false;
    value = value << 8 | number;
  }
  if (*text != 0) return false;
  address = value;
  return true;
}

} // namespace

uint32_t MachineIpToInt(const char16_t* szMachineIP) {
  uint32_t address = 0;
  if (szMachineIP && ReadPlainDottedQuad(szMachineIP, address)) return address;
  const std::string ansi = platform::WideToAnsi(szMachineIP ? std::u16string_view(szMachineIP) : std::u16string_view());
  return platform::ntohl(platform::inet_addr(ansi.c_str()));
}
