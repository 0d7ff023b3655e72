#include "saclient/BoundValue.h"

#include "platform/Utf.h"

BoundValue& BoundValues::At(size_t position) {
  const size_t count = m_values.Size();
  if (position > count) {
    BoundValue* const added = m_values.Extend(position - count);
    for (size_t i = 0; i < position - count; ++i) added[i] = BoundValue{};
    m_values.Add(position - count);
  }
  return m_values.Data()[position - 1];
}

void BoundValues::SetText(BoundValue& value, std::u16string_view text) {
  char* const at = m_texts.Extend(platform::MaxUtf8Length(text.size()));
  const size_t length = platform::EncodeUtf8(text, at);
  value.kind = BoundValue::Kind::Text;
  value.textOffset = m_texts.Size();
  value.textLength = length;
  m_texts.Add(length);
}
