/*
 * Narrows UTF-16 to ASCII up to the first NUL; a surrogate pair becomes two question marks.
 */
#include "platform/AnsiConversion.h"

namespace platform {

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit == 0) break;
    out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return out;
}

} // namespace platform
