// The parameter values of a command, ready for binding. Internal to the client
// layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "saclient/InlineBuffer.h"

// No member initialisers: a command's unused inline values stay unwritten,
// and a value's fields other than its kind are written only for its kind.
struct BoundValue {
  enum class Kind { Unset, Text, Int32, UInt32 };
  Kind kind;
  size_t textOffset; // Text: where its UTF-8 bytes start in the values' texts
  size_t textLength;
  int32_t int32;
  uint32_t uint32;
};

// The texts of all values share one buffer. A row's values (up to
// INLINE_VALUES, and up to INLINE_TEXT_BYTES of UTF-8 texts counted at three
// bytes a unit while one is converted) live in the object itself and cost no
// allocation. A text set again for the same position is appended anew; the
// buffers are emptied with the values.
class BoundValues {
public:
  static constexpr size_t INLINE_VALUES = 16;
  static constexpr size_t INLINE_TEXT_BYTES = 1024;

  size_t Count() const { return m_values.Size(); }
  const BoundValue& operator[](size_t index) const { return m_values.Data()[index]; }
  std::string_view TextOf(const BoundValue& value) const {
    return std::string_view(m_texts.Data() + value.textOffset, value.textLength);
  }

  // The value at `position` (from 1), with every unset position before it
  // added first.
  BoundValue& At(size_t position) {
    const size_t count = m_values.Size();
    if (position <= count) return m_values.Data()[position - 1];
    // Values are set in order, one past the last, far more often than not.
    if (position == count + 1) {
      BoundValue* const added = m_values.Extend(1);
      added->kind = BoundValue::Kind::Unset;
      m_values.Add(1);
      return *added;
    }
    return AddUpTo(position);
  }
  // Makes `value` the text `text`, sent as UTF-8.
  void SetText(BoundValue& value, std::u16string_view text);
  // Appends `values` (the alternatives of SAParamValue: a text, an int32_t,
  // a uint32_t) as the values after the last one.
  void Append(std::span<const std::variant<std::u16string_view, int32_t, uint32_t>> values);

  void Clear() {
    m_values.Clear();
    m_texts.Clear();
  }

private:
  BoundValue& AddUpTo(size_t position);

  CInlineBuffer<BoundValue, INLINE_VALUES> m_values;
  CInlineBuffer<char, INLINE_TEXT_BYTES> m_texts;
};
