/*
 * Turns raw bytes into 16-bit units, cuts them into pieces at zero units and hands those out in
 * order.
 */
#include "fuzz/FuzzInput.h"

namespace fuzz {

std::u16string UnitsOf(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return units;
}

std::vector<std::u16string> PiecesOf(std::u16string_view units) {
  std::vector<std::u16string> pieces;
  size_t begin = 0;
  for (;;) {
    const size_t zero = units.find(u'\0', begin);
    if (zero == std::u16string_view::npos) {
      pieces.emplace_back(units.substr(begin));
      return pieces;
    }
    pieces.emplace_back(units.substr(begin, zero - begin));
    // After a zero in last place begin equals the size, so the next round adds an empty piece.
    begin = zero + 1;
  }
}

const std::u16string& CPieceReader::Next() {
  // Static, so the returned reference outlives the call.
  static const std::u16string empty;
  return AtEnd() ? empty : m_pieces[m_next++];
}

int32_t IntegerOf(const std::u16string& piece) {
  const uint32_t low = piece.size() > 0 ? piece[0] : 0;
  const uint32_t high = piece.size() > 1 ? piece[1] : 0;
  return static_cast<int32_t>(low | (high << 16));
}

} // namespace fuzz
