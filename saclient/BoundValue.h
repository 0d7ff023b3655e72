// The parameter values of a command, ready for binding. Internal to the client
// layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BoundValue {
  enum class Kind { Unset, Text, Int32, UInt32 };
  Kind kind = Kind::Unset;
  size_t textOffset = 0; // Text: where its UTF-8 bytes start in BoundValues::texts
  size_t textLength = 0;
  int32_t int32 = 0;
  uint32_t uint32 = 0;
};

// The texts of all values share one buffer, so that setting a row's values
// costs one allocation rather than one per text. A text set again for the
// same position is appended anew; the buffer is emptied with the values.
struct BoundValues {
  std::vector<BoundValue> values; // index 0 is position 1
  std::string texts;              // UTF-8

  std::string_view TextOf(const BoundValue& value) const {
    return std::string_view(texts).substr(value.textOffset, value.textLength);
  }
  void Clear() {
    values.clear();
    texts.clear();
  }
};
