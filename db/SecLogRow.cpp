#include "db/SecLogRow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/AnsiConversion.h"
#include "platform/InetAddress.h"

namespace {

constexpr size_t PARAMETERS = 12;

// The statement's text between its placeholders: piece i stands before
// parameter i, the last piece after the last parameter. (Split by index, not
// with string_view::find, which g++ 12 does not evaluate at compile time under
// -fsanitize=undefined.)
constexpr size_t STATEMENT_LENGTH = sizeof INSERT_SEC_LOG_STATEMENT / sizeof INSERT_SEC_LOG_STATEMENT[0] - 1;

constexpr size_t CountPlaceholders() {
  size_t count = 0;
  for (size_t i = 0; i < STATEMENT_LENGTH; ++i) count += INSERT_SEC_LOG_STATEMENT[i] == u'?' ? 1 : 0;
  return count;
}
static_assert(CountPlaceholders() == PARAMETERS, "the statement takes exactly twelve parameters");

constexpr auto STATEMENT_PIECES = [] {
  std::array<std::u16string_view, PARAMETERS + 1> pieces{};
  size_t piece = 0;
  size_t start = 0;
  for (size_t i = 0; i < STATEMENT_LENGTH; ++i) {
    if (INSERT_SEC_LOG_STATEMENT[i] != u'?') continue;
    pieces[piece++] = std::u16string_view(INSERT_SEC_LOG_STATEMENT + start, i - start);
    start = i + 1;
  }
  pieces[piece] = std::u16string_view(INSERT_SEC_LOG_STATEMENT + start, STATEMENT_LENGTH - start);
  return pieces;
}();

// The two digits of every number below 100, tens first.
constexpr auto DIGIT_PAIRS = [] {
  std::array<char16_t, 200> pairs{};
  for (size_t value = 0; value < 100; ++value) {
    pairs[2 * value] = static_cast<char16_t>(u'0' + value / 10);
    pairs[2 * value + 1] = static_cast<char16_t>(u'0' + value % 10);
  }
  return pairs;
}();

// Decimal digits of a number, kept in the object so that a view of them lives
// as long as it does. Written two digits a step: IntIP has ten.
class CDecimal {
public:
  explicit CDecimal(int32_t value)
      : CDecimal(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value), value < 0) {}
  explicit CDecimal(uint32_t value) : CDecimal(value, false) {}
  std::u16string_view View() const { return m_view; }

private:
  CDecimal(uint32_t magnitude, bool negative) {
    constexpr size_t END = sizeof m_szDigits / sizeof m_szDigits[0];
    size_t start = END;
    while (magnitude >= 100) {
      start -= 2;
      std::memcpy(m_szDigits + start, &DIGIT_PAIRS[2 * (magnitude % 100)], 2 * sizeof(char16_t));
      magnitude /= 100;
    }
    if (magnitude >= 10) {
      start -= 2;
      std::memcpy(m_szDigits + start, &DIGIT_PAIRS[2 * magnitude], 2 * sizeof(char16_t));
    } else {
      m_szDigits[--start] = static_cast<char16_t>(u'0' + magnitude);
    }
    if (negative) m_szDigits[--start] = u'-';
    m_view = std::u16string_view(m_szDigits + start, END - start);
  }

  char16_t m_szDigits[12]; // "-2147483648" and "4294967295" at most
  std::u16string_view m_view;
};

// Appends parts into a fixed buffer, dropping whatever does not fit. Parts
// are copied with memcpy, not std::copy_n: for a part of unknown length the
// compiler's own loop spends more on the few units of a short part than a
// call of the library's copy does.
class CBoundedWriter {
public:
  CBoundedWriter(char16_t* pBegin, size_t nCapacity) : m_pBegin(pBegin), m_pAt(pBegin), m_pEnd(pBegin + nCapacity) {}
  void Add(std::u16string_view part) {
    const size_t count = std::min(part.size(), static_cast<size_t>(m_pEnd - m_pAt));
    std::memcpy(m_pAt, part.data(), count * sizeof(char16_t));
    m_pAt += count;
  }
  void Quoted(std::u16string_view text) {
    Quote();
    if (!text.empty()) Add(text); // an empty view may have no address at all
    Quote();
  }
  size_t Length() const { return static_cast<size_t>(m_pAt - m_pBegin); }

private:
  void Quote() {
    if (m_pAt != m_pEnd) *m_pAt++ = u'\'';
  }

  char16_t* const m_pBegin;
  char16_t* m_pAt;
  char16_t* const m_pEnd;
};

} // namespace

std::array<SqlParam, 12> SecLogParams(const SecLogRow& row) {
  return {row.Id,     row.MachineID, row.MachineGroupID, row.MachineIP,  row.IntIP,    row.UserId,
          row.UserGroupId, row.ModProject, row.ModType, row.ModDetails, row.LogGrade, row.AddTime};
}

static_assert(STATEMENT_PIECES[0].back() == u'(' && STATEMENT_PIECES[PARAMETERS] == u")",
              "the statement ends with its one group of placeholders");

std::u16string_view SecLogBatchStatement(size_t rows) {
  static const std::array<std::u16string, MAX_BATCH_ROWS + 1> statements = [] {
    std::array<std::u16string, MAX_BATCH_ROWS + 1> texts;
    // "(?, ?, ... ?)": the statement from the parenthesis before its first
    // placeholder to its end.
    const std::u16string_view values = INSERT_SEC_LOG_TEXT.substr(STATEMENT_PIECES[0].size() - 1);
    for (size_t count = 1; count <= MAX_BATCH_ROWS; ++count) {
      std::u16string& text = texts[count];
      text.assign(INSERT_SEC_LOG_TEXT);
      for (size_t row = 1; row < count; ++row) text.append(u", ").append(values);
    }
    return texts;
  }();
  return statements.at(rows);
}

CSecLogInsertText::CSecLogInsertText(const SecLogRow& row) {
  const CDecimal intIp(row.IntIP);
  const CDecimal modProject(row.ModProject);
  const CDecimal modType(row.ModType);
  const CDecimal logGrade(row.LogGrade);
  CBoundedWriter out(m_szText, RENDERING_CAPACITY - 1);
  const auto piece = [&out](size_t index) { out.Add(STATEMENT_PIECES[index]); };
  piece(0), out.Quoted(row.Id);
  piece(1), out.Quoted(row.MachineID);
  piece(2), out.Quoted(row.MachineGroupID);
  piece(3), out.Quoted(row.MachineIP);
  piece(4), out.Add(intIp.View());
  piece(5), out.Quoted(row.UserId);
  piece(6), out.Quoted(row.UserGroupId);
  piece(7), out.Add(modProject.View());
  piece(8), out.Add(modType.View());
  piece(9), out.Quoted(row.ModDetails);
  piece(10), out.Add(logGrade.View());
  piece(11), out.Quoted(row.AddTime);
  piece(12);
  m_nLength = out.Length();
  m_szText[m_nLength] = 0;
}

std::u16string RenderSecLogInsert(const SecLogRow& row) { return std::u16string(CSecLogInsertText(row).View()); }

namespace {

// The common form, four decimal parts of at most three digits without a
// leading zero, each at most 255, and nothing after them: the value the
// address parser gives it, without the code-page conversion and the parser's
// general forms. False for any other text, which the parser then reads.
bool ReadPlainDottedQuad(std::u16string_view text, uint32_t& address) {
  const char16_t* at = text.data();
  const char16_t* const end = at + text.size();
  // A unit's digit value, 10 or more for a unit that is no digit.
  const auto digit = [](char16_t unit) { return static_cast<uint32_t>(unit) - u'0'; };
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (at == end || *at++ != u'.')) return false;
    if (at == end) return false;
    uint32_t number = digit(*at);
    if (number > 9) return false;
    ++at;
    if (at != end && digit(*at) <= 9) {
      if (number == 0) return false; // a leading zero
      number = number * 10 + digit(*at++);
      if (at != end && digit(*at) <= 9) {
        number = number * 10 + digit(*at++);
        if (number > 255) return false;
      }
    }
    value = value << 8 | number;
  }
  if (at != end) return false;
  address = value;
  return true;
}

} // namespace

uint32_t MachineIpToInt(const char16_t* szMachineIP) {
  return MachineIpToInt(szMachineIP ? std::u16string_view(szMachineIP) : std::u16string_view());
}

uint32_t MachineIpToInt(std::u16string_view machineIP) {
  uint32_t address = 0;
  if (ReadPlainDottedQuad(machineIP, address)) return address;
  const std::string ansi = platform::WideToAnsi(machineIP);
  return platform::ntohl(platform::inet_addr(ansi.c_str()));
}
