#include "saclient/BoundValue.h"

#include "platform/Utf.h"

BoundValue& BoundValues::AddUpTo(size_t position) {
  // Position must exceed the current size: with 2 values, position 5 adds three and returns the
  // last.
  const size_t added = position - m_values.Size();
  BoundValue* const first = m_values.Extend(added);
  // Only the kind of an unset value is ever read.
  for (size_t i = 0; i < added; ++i) first[i].kind = BoundValue::Kind::Unset;
  m_values.Add(added);
  return first[added - 1];
}

void BoundValues::Append(std::span<const std::variant<std::u16string_view, int32_t, uint32_t>> values) {
  BoundValue* const first = m_values.Extend(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    BoundValue& value = first[i];
    if (const auto* text = std::get_if<std::u16string_view>(&values[i])) {
      SetText(value, *text);
    } else if (const auto* signedValue = std::get_if<int32_t>(&values[i])) {
      value.kind = BoundValue::Kind::Int32;
      value.int32 = *signedValue;
    } else {
      value.kind = BoundValue::Kind::UInt32;
      value.uint32 = std::get<uint32_t>(values[i]);
    }
  }
  m_values.Add(values.size());
}

void BoundValues::SetText(BoundValue& value, std::u16string_view text) {
  char* const at = m_texts.Extend(platform::MaxUtf8Length(text.size()));
  const size_t length = platform::EncodeUtf8(text, at);
  value.kind = BoundValue::Kind::Text;
  // The offset is taken before Add moves the end past this text.
  value.textOffset = m_texts.Size();
  value.textLength = length;
  m_texts.Add(length);
}
