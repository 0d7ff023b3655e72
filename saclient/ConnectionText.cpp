#include "saclient/ConnectionText.h"

#include "platform/Utf.h"

namespace {

std::optional<uint32_t> ParsePort(std::u16string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(unit - u'0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

} // namespace

std::optional<ConnectionTarget> ParseConnectionText(std::u16string_view text) {
  ConnectionTarget target;
  std::u16string_view hostPart = text;
  const size_t at = text.find(u'@');
  if (at != std::u16string_view::npos) {
    hostPart = text.substr(0, at);
    target.database = platform::Utf16ToUtf8(text.substr(at + 1));
  }

  std::u16string_view host = hostPart;
  std::u16string_view portText;
  bool hasPort = false;
  if (!hostPart.empty() && hostPart.front() == u'[') {
    const size_t close = hostPart.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    host = hostPart.substr(1, close - 1);
    const std::u16string_view rest = hostPart.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != u':') return std::nullopt;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    const size_t colon = hostPart.find(u':');
    if (colon != std::u16string_view::npos && hostPart.find(u':', colon + 1) == std::u16string_view::npos) {
      host = hostPart.substr(0, colon);
      portText = hostPart.substr(colon + 1);
      hasPort = true;
    }
  }
  if (hasPort) {
    const std::optional<uint32_t> port = ParsePort(portText);
    if (!port) return std::nullopt;
    target.port = *port;
  }
  target.host = platform::Utf16ToUtf8(host);
  return target;
}
