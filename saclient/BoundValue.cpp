/*
 * Grows a command's value list and shared text buffer, reserving room with Extend before Add
 * counts it in.
 */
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

void BoundValues::SetText(BoundValue& value, std::u16string_view text) {
  char* const at = m_texts.Extend(platform::MaxUtf8Length(text.size()));
  const size_t length = platform::EncodeUtf8(text, at);
  value.kind = BoundValue::Kind::Text;
  // The offset is taken before Add moves the end past this text.
  value.textOffset = m_texts.Size();
  value.textLength = length;
  m_texts.Add(length);
}
