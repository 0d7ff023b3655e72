// SAString: the client layer's text, a sequence of UTF-16 code units.
//
// Texts given as `const char16_t*` are read up to their terminating zero; a null
// pointer is taken as the empty text. The stored text is always terminated, so
// GetWideChars() can be handed to anything expecting a zero-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "saclient/Export.h"

// One value handed to SAString::Format. Built implicitly from the argument
// types Format accepts, so a wrong type is a compile error, not undefined
// behaviour as with C varargs.
class QV_SACLIENT_API SAFormatArg {
public:
  enum class Kind { Signed, Unsigned, Text };

  template <typename T>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
  SAFormatArg(T value) : m_eKind(Kind::Signed), m_nSigned(value) {}

  template <typename T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char>)
  SAFormatArg(T value) : m_eKind(Kind::Unsigned), m_nUnsigned(value) {}

  SAFormatArg(const char16_t* text); // null prints as "(null)"
  SAFormatArg(std::u16string_view text) : m_eKind(Kind::Text), m_strText(text) {}
  SAFormatArg(const std::u16string& text) : m_eKind(Kind::Text), m_strText(text) {}

  Kind GetKind() const { return m_eKind; }
  int64_t Signed() const { return m_nSigned; }
  uint64_t Unsigned() const { return m_nUnsigned; }
  std::u16string_view Text() const { return m_strText; }

private:
  Kind m_eKind;
  int64_t m_nSigned = 0;
  uint64_t m_nUnsigned = 0;
  std::u16string_view m_strText;
};

class QV_SACLIENT_API SAString {
public:
  SAString() = default;
  SAString(const char16_t* text);
  SAString(std::u16string_view text) : m_strText(text) {}
  SAString(const std::u16string& text) : m_strText(text) {}
  SAString(std::u16string&& text) : m_strText(std::move(text)) {}

  SAString& operator=(const char16_t* text);

  // Replaces the text with `format` filled in by printf rules. Supported:
  // flags - + space 0 #, a decimal width and precision (no *), the length
  // modifiers hh h l ll, and the conversions d i u x X o c s %. %s takes a
  // UTF-16 text (an SAString converts to one); the integer conversions take any
  // integer and reinterpret it at the width the length modifier names, as
  // printf does (no modifier: 32 bits, l and ll: 64 bits). Extra values are
  // ignored. A conversion outside this set, a missing value or a value of the
  // wrong kind (a text for %d, a number for %s) throws std::invalid_argument.
  // `format` must be a constant of the program, never outside text.
  template <typename... Args>
  SAString& Format(const char16_t* format, const Args&... args) {
    return FormatArgs(format, {SAFormatArg(args)...});
  }
  SAString& FormatArgs(const char16_t* format, std::initializer_list<SAFormatArg> args);

  const char16_t* GetWideChars() const { return m_strText.c_str(); }
  size_t GetLength() const { return m_strText.size(); }
  bool IsEmpty() const { return m_strText.empty(); }
  std::u16string_view View() const { return m_strText; }
  operator std::u16string_view() const { return m_strText; }

  // The text as UTF-8; a lone surrogate becomes U+FFFD.
  std::string ToUtf8() const;

  friend bool operator==(const SAString& left, const SAString& right) = default;

private:
  std::u16string m_strText;
};

QV_SACLIENT_API SAString operator+(const SAString& left, const SAString& right);
QV_SACLIENT_API SAString operator+(const SAString& left, const char16_t* right);
QV_SACLIENT_API SAString operator+(const char16_t* left, const SAString& right);
