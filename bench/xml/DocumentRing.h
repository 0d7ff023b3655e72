// Distinct copies of one benchmark document, handed out one after another, so
// that every job of a "cold" row parses a text at an address no job before it
// in the lap used, as the module meets a new record per message.
//
// Every copy holds both forms (UTF-8 for the peers, UTF-16 for ours) in
// allocations of its own, made when the ring is built, before any timing. The
// copies are visited in a fixed shuffled order, not in the order they were
// allocated, so that the next text is not the neighbour in memory a hardware
// prefetcher would already be fetching.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "bench/xml/BenchDocuments.h"

namespace bench {

// UTF-8 bytes the copies of a large text add up to at least: twice the 32 MiB
// last-level cache of the machine the figures come from, so that a lap
// streams every copy from memory.
constexpr size_t COLD_RING_BYTES = size_t{64} << 20;
// Copies of a small text: its whole ring stays in the last-level cache, past
// the core's own caches (for the typical texts; tiny's 4,096 copies, some
// 600 KiB with both forms, stay within a core's second-level cache).
constexpr size_t COLD_RING_COPIES = 4096;

// COLD_RING_COPIES, or fewer copies of a text so large that COLD_RING_COPIES of
// it would exceed COLD_RING_BYTES: as many as reach COLD_RING_BYTES.
size_t ColdRingCopies(size_t nUtf8Bytes);

class DocumentRing {
public:
  // ColdRingCopies(document) copies of `document`.
  explicit DocumentRing(const BenchDocument& document);
  DocumentRing(const BenchDocument& document, size_t nCopies);

  // The next copy in the ring's order; after the last, the first again.
  const BenchDocument& Next();

  size_t Copies() const { return m_copies.size(); }
  // One of the copies, for the name, sizes and numbers they all share.
  const BenchDocument& Document() const { return *m_copies.front(); }

private:
  std::vector<std::unique_ptr<const BenchDocument>> m_copies;
  size_t m_nNext = 0;
};

} // namespace bench
