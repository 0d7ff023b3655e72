#include "tools/host/AlertJson.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "platform/Compiler.h"
#include "platform/Utf.h"

#if defined(QV_VECTOR_SSE2)
#include <emmintrin.h>
#endif

// Written by hand rather than through a JSON object: one alert per stored log
// of grade 2 and above passes through here on the worker's thread, and a
// generic document builder cost several times the module's own work per
// message. The output is the compact form a JSON library writes: no spaces,
// '"' '\\' and the control characters below U+0020 escaped (the usual
// two-character escapes where there is one, else \u00xx in lower-case hex),
// everything else, U+007F included, as UTF-8.
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

bool NeedsEscape(char16_t unit) { return unit < 0x20 || unit == u'"' || unit == u'\\'; }

// The line is assembled in UTF-16, names, escapes and texts alike, and handed
// to the one converter in a single call: its fixed cost is paid once a line,
// not once a text, a surrogate pair stays together and a lone surrogate
// becomes U+FFFD as everywhere else. Each text stands between ASCII quotes, so
// no pair forms across two of them.
struct TextField {
  std::u16string_view prefix; // the punctuation and name before the text
  size_t offset;
  size_t width;
};

constexpr std::u16string_view HEAD = uR"({"ExtraValue":)";
constexpr std::u16string_view SECOND = uR"(,"LogGrade":)";
constexpr std::u16string_view TAIL = u"\"}\n";
constexpr size_t INTEGER_UNITS = 11; // "-2147483648"
constexpr size_t ESCAPE_UNITS = 6;   // "\u001f", the longest form of one unit

using Packet = ChangeAlertPacket;
constexpr TextField TEXT_FIELDS[] = {
    {uR"(,"Id":")", offsetof(Packet, Id), std::extent_v<decltype(Packet::Id)>},
    {uR"(","AddTime":")", offsetof(Packet, AddTime), std::extent_v<decltype(Packet::AddTime)>},
    {uR"(","MachineIP":")", offsetof(Packet, MachineIP), std::extent_v<decltype(Packet::MachineIP)>},
    {uR"(","MachineID":")", offsetof(Packet, MachineID), std::extent_v<decltype(Packet::MachineID)>},
    {uR"(","ExtraText1":")", offsetof(Packet, ExtraText1), std::extent_v<decltype(Packet::ExtraText1)>},
    {uR"(","MachineGroupID":")", offsetof(Packet, MachineGroupID), std::extent_v<decltype(Packet::MachineGroupID)>},
    {uR"(","UserId":")", offsetof(Packet, UserId), std::extent_v<decltype(Packet::UserId)>},
    {uR"(","UserGroupId":")", offsetof(Packet, UserGroupId), std::extent_v<decltype(Packet::UserGroupId)>},
    {uR"(","ExtraText2":")", offsetof(Packet, ExtraText2), std::extent_v<decltype(Packet::ExtraText2)>},
};

// The longest line: both integers at their longest, every text full and every
// unit of it escaped.
constexpr size_t MaxLineUnits() {
  size_t units = HEAD.size() + SECOND.size() + 2 * INTEGER_UNITS + TAIL.size();
  for (const TextField& field : TEXT_FIELDS) units += field.prefix.size() + ESCAPE_UNITS * (field.width - 1);
  return units;
}

char16_t* Append(char16_t* at, std::u16string_view text) {
  std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
  return at + text.size();
}

char16_t* AppendInteger(char16_t* at, int32_t value) {
  char digits[INTEGER_UNITS];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (const char* digit = digits; digit != result.ptr; ++digit) *at++ = static_cast<char16_t>(*digit);
  return at;
}

char16_t* AppendEscape(char16_t* at, char16_t unit) {
  *at++ = u'\\';
  switch (unit) {
  case u'"': *at++ = u'"'; return at;
  case u'\\': *at++ = u'\\'; return at;
  case u'\b': *at++ = u'b'; return at;
  case u'\f': *at++ = u'f'; return at;
  case u'\n': *at++ = u'n'; return at;
  case u'\r': *at++ = u'r'; return at;
  case u'\t': *at++ = u't'; return at;
  default: break;
  }
  const char16_t rest[] = {u'u', u'0', u'0', static_cast<char16_t>(HEX_DIGITS[unit >> 4]),
                           static_cast<char16_t>(HEX_DIGITS[unit & 0xF])};
  return Append(at, std::u16string_view(rest, std::size(rest)));
}

// Appends the text of a slot of `width` units, escaped, read up to its
// terminator or its last unit (which counts as one). The vector path reads and
// stores whole blocks of the slot: a block's units after the text or before an
// escape are written again by what follows them, within the room the line
// keeps for this text.
char16_t* AppendSlotText(char16_t* at, const char16_t* slot, size_t width) {
  size_t place = 0;
#if defined(QV_VECTOR_SSE2)
  // A unit is below U+0020 when taking 0x1F from it, saturating, leaves zero.
  const __m128i zero = _mm_setzero_si128();
  const __m128i below = _mm_set1_epi16(0x1F);
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  while (place + 8 <= width) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot + place));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), block);
    auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)));
    if (place + 8 == width) ends |= 0xC000u;
    const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(block, below), zero);
    const __m128i escaped =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi16(block, quote), _mm_cmpeq_epi16(block, backslash)));
    const unsigned stops = ends | static_cast<unsigned>(_mm_movemask_epi8(escaped));
    if (stops == 0) {
      at += 8;
      place += 8;
      continue;
    }
    const auto count = static_cast<unsigned>(std::countr_zero(stops)) / 2;
    at += count;
    if ((ends >> (2 * count)) & 1u) return at;
    at = AppendEscape(at, slot[place + count]);
    place += count + 1;
  }
#endif
  for (; place + 1 < width && slot[place] != 0; ++place) {
    const char16_t unit = slot[place];
    if (NeedsEscape(unit)) {
      at = AppendEscape(at, unit);
    } else {
      *at++ = unit;
    }
  }
  return at;
}

} // namespace

void AppendAlertJsonLine(std::string& out, const ChangeAlertPacket& packet) {
  char16_t units[MaxLineUnits()];
  char16_t* at = Append(units, HEAD);
  at = AppendInteger(at, packet.ExtraValue);
  at = Append(at, SECOND);
  at = AppendInteger(at, packet.LogGrade);
  const auto* pBytes = reinterpret_cast<const unsigned char*>(&packet);
  for (const TextField& field : TEXT_FIELDS) {
    at = Append(at, field.prefix);
    at = AppendSlotText(at, reinterpret_cast<const char16_t*>(pBytes + field.offset), field.width);
  }
  at = Append(at, TAIL);
  platform::AppendUtf8(out, std::u16string_view(units, static_cast<size_t>(at - units)));
}

std::string AlertToJsonLine(const ChangeAlertPacket& packet) {
  std::string line;
  line.reserve(512);
  AppendAlertJsonLine(line, packet);
  return line;
}
