#include "tools/host/AlertJson.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "module/FixedText.h"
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

constexpr char kHexDigits[] = "0123456789abcdef";

// Written as it stands: printable ASCII other than the quote and the backslash.
bool IsPlainAscii(char16_t unit) { return unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\'; }

// How many of the units from `begin` on, up to `end`, are plain ASCII, copied
// as bytes to `bytes` on the way: eight at a time while whole blocks of eight
// are plain, then one at a time.
size_t CopyPlainRun(const char16_t* begin, const char16_t* end, char* bytes) {
  const char16_t* unit = begin;
#if defined(QV_VECTOR_SSE2)
  // Signed compares: units from U+8000 up are negative and fail the first.
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i last = _mm_set1_epi16(0x7F);
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  while (end - unit >= 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(unit));
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(block, space), _mm_cmpgt_epi16(block, last)),
                                     _mm_or_si128(_mm_cmpeq_epi16(block, quote), _mm_cmpeq_epi16(block, backslash)));
    if (_mm_movemask_epi8(bad) != 0) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + (unit - begin)), _mm_packus_epi16(block, block));
    unit += 8;
  }
#endif
  for (; unit != end && IsPlainAscii(*unit); ++unit) bytes[unit - begin] = static_cast<char>(*unit);
  return static_cast<size_t>(unit - begin);
}

void AppendEscapedAscii(std::string& out, char16_t unit) {
  switch (unit) {
  case u'"': out += "\\\""; return;
  case u'\\': out += "\\\\"; return;
  case u'\b': out += "\\b"; return;
  case u'\f': out += "\\f"; return;
  case u'\n': out += "\\n"; return;
  case u'\r': out += "\\r"; return;
  case u'\t': out += "\\t"; return;
  default: break;
  }
  if (unit < 0x20) {
    const char escape[] = {'\\', 'u', '0', '0', kHexDigits[unit >> 4], kHexDigits[unit & 0xF]};
    out.append(escape, sizeof escape);
  } else {
    out.push_back(static_cast<char>(unit));
  }
}

// Non-ASCII runs go through the one converter as a whole, so a surrogate pair
// stays together and a lone surrogate becomes U+FFFD as everywhere else.
void AppendString(std::string& out, std::u16string_view text) {
  out.push_back('"');
  size_t done = 0;
  while (done < text.size()) {
    size_t end = done;
    while (end < text.size() && text[end] >= 0x80) ++end;
    if (end != done) {
      platform::AppendUtf8(out, text.substr(done, end - done));
      done = end;
      continue;
    }
    if (IsPlainAscii(text[done])) {
      // Room for the rest of the text, then the plain run copied in one pass.
      const size_t start = out.size();
      out.resize(start + (text.size() - done));
      const size_t copied = CopyPlainRun(text.data() + done, text.data() + text.size(), out.data() + start);
      out.resize(start + copied);
      done += copied;
      continue;
    }
    AppendEscapedAscii(out, text[done]);
    ++done;
  }
  out.push_back('"');
}

void AppendName(std::string& out, std::string_view name, bool first) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(name);
  out += "\":";
}

void AppendInteger(std::string& out, int32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

} // namespace

std::string AlertToJsonLine(const ChangeAlertPacket& packet) {
  std::string line;
  line.reserve(512);
  line.push_back('{');
  AppendName(line, "ExtraValue", true);
  AppendInteger(line, packet.ExtraValue);
  AppendName(line, "LogGrade", false);
  AppendInteger(line, packet.LogGrade);
  const auto text = [&line](std::string_view name, std::u16string_view value) {
    AppendName(line, name, false);
    AppendString(line, value);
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
  line += "}\n";
  return line;
}
