#include "xml/NameStack.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <type_traits>

#include "xml/HeapBlocks.h"
#include "xml/Scanner.h"

namespace {

// The prefix hash, one unit at a time. Seeded per process, so that a text
// cannot be made to collide for every run: the table's cost stays linear only
// while colliding names are rare.
uint64_t HashUnit(uint64_t hash, char16_t unit) {
  hash = (hash ^ unit) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 32);
}

// Spreads a prefix hash and its length over all 64 bits for the slot choice.
uint64_t SlotHash(uint64_t hash, int32_t length) {
  uint64_t value = hash + static_cast<uint64_t>(static_cast<uint32_t>(length)) * 0xC2B2AE3D27D4EB4Full;
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDull;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53ull;
  value ^= value >> 33;
  return value;
}

uint64_t ProcessSeed() {
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }();
  return seed;
}

// Where a key of `length` units of a name beginning with `first` is counted.
uint32_t FilterBucket(char16_t first, int32_t length, int32_t buckets) {
  return (static_cast<uint32_t>(first) * 31u + static_cast<uint32_t>(length)) & static_cast<uint32_t>(buckets - 1);
}

// Calls `count` with the bucket, of `buckets`, of every key of the name at
// `name`: each prefix after which the name goes on with a name-end unit, then
// the whole name.
template <typename Count>
void ForEachKeyBucket(const char16_t* name, int32_t buckets, Count&& count) {
  const char16_t first = name[0];
  int32_t length = 1;
  for (; !EndsTagName(name[length]); ++length) {
    if (IsNameEnd(name[length])) count(FilterBucket(first, length, buckets));
  }
  count(FilterBucket(first, length, buckets));
}

} // namespace

CNameStack::CNameStack(const char16_t* text) : m_text(text), m_entries(m_inlineEntries) {
  m_inlineEntries[0] = Entry{0, 0}; // the document: no name, element 0
}

CNameStack::~CNameStack() {
  if (m_entries != m_inlineEntries) CHeapBlocks::Give(m_entries, static_cast<size_t>(m_capacity) * sizeof(Entry));
}

void CNameStack::Grow() {
  static_assert(std::is_trivially_copyable_v<Entry>, "entries move with realloc");
  const int32_t capacity = 2 * m_capacity;
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(Entry);
  if (m_entries == m_inlineEntries) {
    void* const grown = CHeapBlocks::Take(bytes);
    std::memcpy(grown, m_inlineEntries, sizeof m_inlineEntries);
    m_entries = static_cast<Entry*>(grown);
  } else {
    m_entries = static_cast<Entry*>(
        CHeapBlocks::Resize(m_entries, static_cast<size_t>(m_capacity) * sizeof(Entry), bytes));
  }
  m_capacity = capacity;
}

int32_t CNameStack::NameLength(int32_t entry) const {
  const char16_t* const name = m_text + m_entries[entry].nameStart;
  int32_t length = 0;
  while (!EndsTagName(name[length])) ++length;
  return length;
}

void CNameStack::PopTo(int32_t entry) {
  if (entry == 0 && m_countedTop > 0) {
    ForgetAll();
  } else {
    while (m_countedTop > entry && m_top > entry) Pop();
  }
  m_top = entry;
}

void CNameStack::CountKeys(int32_t entry, uint32_t delta) {
  ForEachKeyBucket(m_text + m_entries[entry].nameStart, FILTER_BUCKETS, [&](uint32_t bucket) { m_filter[bucket] += delta; });
}

void CNameStack::CountUpToTop() {
  // Runs of keys in one bucket (a deep stack of one name) are summed in a
  // register: adding to the table key by key would make each addition wait
  // for the one before it to come back from memory.
  uint32_t runBucket = 0;
  uint32_t run = 0;
  auto count = [&](uint32_t bucket) {
    if (bucket == runBucket) {
      ++run;
      return;
    }
    m_filter[runBucket] += run;
    runBucket = bucket;
    run = 1;
  };
  while (m_countedTop < m_top)
    ForEachKeyBucket(m_text + m_entries[++m_countedTop].nameStart, FILTER_BUCKETS, count);
  m_filter[runBucket] += run;
}

void CNameStack::ForgetTop() {
  CountKeys(m_top, static_cast<uint32_t>(-1));
  m_countedTop = m_top - 1;
  if (m_top > m_indexedTop) return;
  const int32_t top = m_top;
  while (!m_keys.empty() && m_keys.back().entry == top) {
    const Key& removed = m_keys.back();
    m_slots[static_cast<size_t>(removed.slot)] = removed.outer;
    if (removed.outer < 0) --m_distinctKeys;
    m_keys.pop_back();
  }
  m_indexedTop = top - 1;
}

void CNameStack::ForgetAll() {
  std::fill(std::begin(m_filter), std::end(m_filter), 0u);
  m_countedTop = 0;
  if (m_indexedTop == 0) return;
  m_keys.clear();
  std::fill(m_slots.begin(), m_slots.end(), -1);
  m_distinctKeys = 0;
  m_indexedTop = 0;
}

int32_t CNameStack::FindBelowTop(int32_t nameStart, int32_t nameLength) {
  if (m_top == 0) return 0;
  // An end tag naming no unit matches no name: every name begins with a unit
  // that no name-end unit is.
  if (nameLength == 0) return 0;
  if (!m_filterReady) {
    std::fill(std::begin(m_filter), std::end(m_filter), 0u);
    m_filterReady = true;
  }
  CountUpToTop();
  if (m_filter[FilterBucket(m_text[nameStart], nameLength, FILTER_BUCKETS)] == 0) return 0;

  IndexUpToTop();
  uint64_t hash = ProcessSeed();
  for (int32_t i = 0; i < nameLength; ++i) hash = HashUnit(hash, m_text[nameStart + i]);
  const int32_t slot = FindSlot(hash, nameLength);
  if (slot < 0) return 0;
  // Keys of equal hash and length but other units share the chain: check each.
  for (int32_t key = m_slots[static_cast<size_t>(slot)]; key >= 0; key = m_keys[static_cast<size_t>(key)].outer) {
    const int32_t entry = m_keys[static_cast<size_t>(key)].entry;
    if (Matches(entry, nameStart, nameLength)) return entry;
  }
  return 0;
}

void CNameStack::IndexUpToTop() {
  // Every entry adds at least one key: make room for them in one growth.
  const size_t newEntries = static_cast<size_t>(m_top - m_indexedTop);
  m_keys.reserve(m_keys.size() + newEntries);
  if (2 * (static_cast<size_t>(m_distinctKeys) + newEntries) > m_slots.size())
    GrowTable(2 * (static_cast<size_t>(m_distinctKeys) + newEntries));
  const uint64_t seed = ProcessSeed();
  while (m_indexedTop < m_top) {
    const int32_t entryNumber = ++m_indexedTop;
    const char16_t* const name = m_text + m_entries[entryNumber].nameStart;
    // A prefix is a key when the name continues with a name-end unit there;
    // the whole name is always one.
    uint64_t hash = seed;
    int32_t length = 0;
    for (; !EndsTagName(name[length]); ++length) {
      if (IsNameEnd(name[length])) AddKey(hash, length, entryNumber);
      hash = HashUnit(hash, name[length]);
    }
    AddKey(hash, length, entryNumber);
  }
}

void CNameStack::AddKey(uint64_t hash, int32_t length, int32_t entry) {
  if (2 * (static_cast<size_t>(m_distinctKeys) + 1) > m_slots.size()) GrowTable(2 * m_slots.size());
  m_keys.push_back(Key{hash, length, entry, -1, -1});
  LinkKey(static_cast<int32_t>(m_keys.size()) - 1);
}

void CNameStack::LinkKey(int32_t keyNumber) {
  Key& key = m_keys[static_cast<size_t>(keyNumber)];
  const size_t mask = m_slots.size() - 1;
  size_t slot = SlotHash(key.hash, key.length) & mask;
  for (;;) {
    const int32_t occupant = m_slots[slot];
    if (occupant < 0) {
      key.outer = -1;
      ++m_distinctKeys;
      break;
    }
    const Key& other = m_keys[static_cast<size_t>(occupant)];
    if (other.hash == key.hash && other.length == key.length) {
      key.outer = occupant;
      break;
    }
    slot = (slot + 1) & mask;
  }
  m_slots[slot] = keyNumber;
  key.slot = static_cast<int32_t>(slot);
}

// Linear probing with removals only in the reverse order of insertion keeps
// every probe path intact without tombstones; rebuilding in key order keeps
// that true after growth.
void CNameStack::GrowTable(size_t minimumSlots) {
  size_t slots = 64;
  while (slots < minimumSlots) slots *= 2;
  m_slots.assign(slots, -1);
  m_distinctKeys = 0;
  for (int32_t key = 0; key < static_cast<int32_t>(m_keys.size()); ++key) LinkKey(key);
}

int32_t CNameStack::FindSlot(uint64_t hash, int32_t length) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t slot = SlotHash(hash, length) & mask;; slot = (slot + 1) & mask) {
    const int32_t occupant = m_slots[slot];
    if (occupant < 0) return -1;
    const Key& key = m_keys[static_cast<size_t>(occupant)];
    if (key.hash == hash && key.length == length) return static_cast<int32_t>(slot);
  }
}
