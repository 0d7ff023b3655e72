#include "saclient/BoundValue.h"

#include "platform/Utf.h"

void BoundValues::SetText(BoundValue& value, std::u16string_view text) {
  char* const at = m_texts.Extend(platform::MaxUtf8Length(text.size()));
  const size_t length = platform::EncodeUtf8(text, at);
  value.kind = BoundValue::Kind::Text;
  value.textOffset = m_texts.Size();
  value.textLength = length;
  m_texts.Add(length);
}
