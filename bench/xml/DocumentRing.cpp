#include "bench/xml/DocumentRing.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace bench {
namespace {

// A fixed sequence (xorshift64), so that every run visits the copies in the
// same order; std::shuffle's use of its generator is the library's choice.
uint64_t NextRandom(uint64_t& nState) {
  nState ^= nState << 13;
  nState ^= nState >> 7;
  nState ^= nState << 17;
  return nState;
}

} // namespace

size_t ColdRingCopies(size_t nUtf8Bytes) {
  if (nUtf8Bytes == 0 || nUtf8Bytes * COLD_RING_COPIES <= COLD_RING_BYTES) return COLD_RING_COPIES;
  return (COLD_RING_BYTES + nUtf8Bytes - 1) / nUtf8Bytes;
}

DocumentRing::DocumentRing(const BenchDocument& document)
    : DocumentRing(document, ColdRingCopies(document.m_strUtf8.size())) {}

DocumentRing::DocumentRing(const BenchDocument& document, size_t nCopies) {
  if (nCopies == 0) throw std::invalid_argument("a ring needs at least one copy");
  m_copies.reserve(nCopies);
  for (size_t i = 0; i < nCopies; ++i) m_copies.push_back(std::make_unique<const BenchDocument>(document));
  uint64_t nState = 0x9E3779B97F4A7C15u;
  for (size_t i = nCopies - 1; i > 0; --i) std::swap(m_copies[i], m_copies[NextRandom(nState) % (i + 1)]);
}

const BenchDocument& DocumentRing::Next() {
  const BenchDocument& copy = *m_copies[m_nNext];
  m_nNext = m_nNext + 1 == m_copies.size() ? 0 : m_nNext + 1;
  return copy;
}

} // namespace bench
