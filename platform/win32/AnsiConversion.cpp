/*
 * Converts UTF-16 text to the system's ANSI code page with two calls, one to measure and one to
 * write, and throws std::system_error on failure.
 */
#include "platform/AnsiConversion.h"

#include <climits>
#include <system_error>

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {

[[noreturn]] void RaiseLastError() {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "WideCharToMultiByte");
}

} // namespace

std::string WideToAnsi(std::u16string_view text) {
  const size_t end = text.find(u'\0');
  if (end != std::u16string_view::npos) text = text.substr(0, end);
  // WideCharToMultiByte rejects a length of zero, so empty text has to return before the measuring
  // call.
  if (text.empty()) return std::string();
  if (text.size() > static_cast<size_t>(INT_MAX)) throw std::system_error(std::make_error_code(std::errc::value_too_large));
  const wchar_t* const wide = reinterpret_cast<const wchar_t*>(text.data());
  const int units = static_cast<int>(text.size());
  // Given an explicit unit count, the call measures no terminating NUL, so the string gets exactly
  // the converted bytes.
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) RaiseLastError();
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide, units, out.data(), size, nullptr, nullptr) != size) RaiseLastError();
  return out;
}

} // namespace platform
