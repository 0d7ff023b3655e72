#include "db/SecLogRow.h"

#include <arpa/inet.h>

#include <string_view>

#include "platform/AnsiConversion.h"

namespace {

class CRendering {
public:
  CRendering() { m_text.reserve(kRenderingCapacity); }

  void Literal(std::u16string_view text) { Append(text); }
  void Text(const char16_t* text) {
    Append(u"'");
    Append(text ? std::u16string_view(text) : std::u16string_view());
    Append(u"'");
  }
  void Number(int64_t value) {
    char16_t digits[24];
    int count = 0;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
      digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[count++] = u'-';
    char16_t ordered[24];
    for (int i = 0; i < count; ++i) ordered[i] = digits[count - 1 - i];
    Append(std::u16string_view(ordered, static_cast<size_t>(count)));
  }
  std::u16string Take() { return std::move(m_text); }

private:
  void Append(std::u16string_view text) {
    const size_t room = kRenderingCapacity - 1 - m_text.size();
    m_text.append(text.substr(0, room));
  }
  std::u16string m_text;
};

} // namespace

std::u16string RenderSecLogInsert(const SecLogRow& row) {
  CRendering rendering;
  const std::u16string_view statement(kInsertSecLogStatement);
  size_t done = 0;
  int parameter = 0;
  for (size_t mark = statement.find(u'?'); mark != std::u16string_view::npos; mark = statement.find(u'?', done)) {
    rendering.Literal(statement.substr(done, mark - done));
    done = mark + 1;
    switch (parameter++) {
      case 0: rendering.Text(row.szId); break;
      case 1: rendering.Text(row.szMachineID); break;
      case 2: rendering.Text(row.szMachineGroupID); break;
      case 3: rendering.Text(row.szMachineIP); break;
      case 4: rendering.Number(row.IntIP); break;
      case 5: rendering.Text(row.szUserId); break;
      case 6: rendering.Text(row.szUserGroupId); break;
      case 7: rendering.Number(row.ModProject); break;
      case 8: rendering.Number(row.ModType); break;
      case 9: rendering.Text(row.szModDetails); break;
      case 10: rendering.Number(row.LogGrade); break;
      default: rendering.Text(row.szAddTime); break;
    }
  }
  rendering.Literal(statement.substr(done));
  return rendering.Take();
}

uint32_t MachineIpToInt(const char16_t* szMachineIP) {
  const std::string ansi = platform::WideToAnsi(szMachineIP ? std::u16string_view(szMachineIP) : std::u16string_view());
  return ntohl(inet_addr(ansi.c_str()));
}
