// Fuzz target: reference decoding and the escaping round trip.
//
// Input: UTF-16LE units, every value possible. The units up to the first zero
// are the plain text that is escaped; all units, zeros included, are also
// decoded as stored markup, from a buffer of exactly their length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "xml/TextEscaping.h"
#include "xml/TextUnescaping.h"

namespace {

// Escaped text can stand between the double quotes of an attribute value: no
// reserved character is left, and every '&' begins one of the five references.
bool IsEscaped(std::u16string_view text) {
  static constexpr std::u16string_view REFERENCES[] = {u"&quot;", u"&amp;", u"&apos;", u"&lt;", u"&gt;"};
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'"' || unit == u'\'' || unit == u'<' || unit == u'>') return false;
    if (unit == u'&' && std::none_of(std::begin(REFERENCES), std::end(REFERENCES), [&](std::u16string_view reference) {
          return text.substr(i, reference.size()) == reference;
        })) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string units = fuzz::UnitsOf(data, size);
  const std::u16string plain = units.substr(0, units.find(u'\0'));

  const std::u16string escaped = EncodeMarkupText(plain.c_str());
  FUZZ_CHECK(IsEscaped(escaped), "escaping leaves no reserved character and no bare '&'");
  FUZZ_CHECK(DecodeMarkupText(escaped.c_str()) == plain, "decoding undoes escaping");
  FUZZ_CHECK(DecodeMarkupText(escaped.data(), static_cast<int32_t>(escaped.size())) == plain,
             "decoding by length undoes escaping");

  // Decoding arbitrary markup from an unterminated buffer of exactly the given
  // length: a read past it is an over-read the sanitizer reports.
  const size_t length = units.size();
  const std::unique_ptr<char16_t[]> exact(new char16_t[length == 0 ? 1 : length]);
  std::copy(units.begin(), units.end(), exact.get());
  const std::u16string decoded = DecodeMarkupText(exact.get(), static_cast<int32_t>(length));
  FUZZ_CHECK(decoded.size() <= plain.size(), "decoding never lengthens the text, which ends at a zero unit");
  FUZZ_CHECK(decoded == DecodeMarkupText(plain.c_str()), "a zero unit ends the text in both forms of the call");

  // A length that cuts the text anywhere, references included.
  const size_t cut = length == 0 ? 0 : units[0] % (length + 1);
  const std::u16string decodedCut = DecodeMarkupText(exact.get(), static_cast<int32_t>(cut));
  FUZZ_CHECK(decodedCut.size() <= cut, "decoding reads no more than the given length");
  FUZZ_CHECK(decodedCut == DecodeMarkupText(units.substr(0, cut).c_str()),
             "a cut text decodes as a text that ends there");
  return 0;
}
