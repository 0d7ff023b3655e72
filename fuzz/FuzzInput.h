// How the fuzz targets read their bytes: as UTF-16LE code units, which is how
// every text reaches the module, cut into texts at the zero units that end
// texts anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The bytes as little-endian 16-bit units; an odd last byte is dropped. Every
// unit value, lone surrogates and zero included, can occur.
std::u16string UnitsOf(const uint8_t* data, size_t size);

// The units cut at every zero unit: piece 0 is what precedes the first zero,
// piece k what lies between the k-th and the (k+1)-th. Always at least one
// piece; pieces may be empty. None holds a zero unit, so each one's c_str() is
// a complete NUL-terminated text.
std::vector<std::u16string> PiecesOf(std::u16string_view units);

// Hands out pieces one after another, then empty texts.
class CPieceReader {
 public:
  explicit CPieceReader(const std::vector<std::u16string>& pieces, size_t first = 0)
      : m_pieces(pieces), m_next(first) {}

  bool AtEnd() const { return m_next >= m_pieces.size(); }
  const std::u16string& Next();

 private:
  const std::vector<std::u16string>& m_pieces;
  size_t m_next;
};

// A 32-bit integer from the first two units of `piece` (low unit first); the
// units that are missing count as zero.
int32_t IntegerOf(const std::u16string& piece);

} // namespace fuzz
