#include "tools/host/AlertJson.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "module/FixedText.h"
#include "platform/Utf.h"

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
      // Room for the rest of the text, then the plain run copied in one pass;
      // locals keep the byte stores from forcing reloads of the string's fields.
      const size_t start = out.size();
      out.resize(start + (text.size() - done));
      const char16_t* const units = text.data();
      char* const bytes = out.data() + start;
      const size_t count = text.size();
      while (end < count && IsPlainAscii(units[end])) {
        bytes[end - done] = static_cast<char>(units[end]);
        ++end;
      }
      out.resize(start + (end - done));
      done = end;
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
