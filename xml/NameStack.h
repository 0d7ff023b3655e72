// The names of the elements still open during one parse, innermost on top,
// and the search that matches an end tag against them.
//
// Internal to the parse. Names are not copied: an entry holds where its name
// begins in the document text, which does not change while a parse runs. A
// name runs, as the scanner reads tag names, up to the first white space, '/',
// '>' or the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xml/BlockAllocator.h"
#include "xml/CharacterClasses.h"
#include "xml/ElementId.h"

class CNameStack {
 public:
  // Room for this many entries at the start. Entry 0 holds no name, so six
  // names fit before the first growth, which doubles the room.
  static constexpr int32_t INITIAL_ENTRIES = 7;

  // REQUIRES: `text` outlives the stack and is not changed while it is used.
  explicit CNameStack(const char16_t* text);

  ~CNameStack();

  CNameStack(const CNameStack&) = delete;
  CNameStack& operator=(const CNameStack&) = delete;

  // The number of open elements; they are entries 1 to Top().
  int32_t Top() const { return m_top; }
  // The number of entries the stack has room for before it grows again.
  int32_t Capacity() const { return m_capacity; }

  // Opens `element`, whose name begins at `nameStart`.
  // REQUIRES: the name is not empty and begins with a unit other than space
  // / = [ ] (a tag name does).
  void Push(int32_t nameStart, ElementId element) {
    if (m_top + 1 == m_capacity) Grow();
    Entry& entry = m_entries[++m_top];
    entry.nameStart = nameStart;
    entry.element = element;
  }
  // Pushes one entry for each name start that `nextName()` returns, until it
  // returns -1, their elements numbered on from `element`. Returns how many
  // it pushed. For long runs of pushes: the top and the room stay in
  // registers, where Push would store and reload them for every entry.
  template <typename NextName>
  int32_t PushEach(ElementId element, NextName&& nextName) {
    const int32_t first = m_top;
    int32_t top = first;
    Entry* entries = m_entries;
    int32_t capacity = m_capacity;
    for (int32_t nameStart; (nameStart = nextName()) >= 0;) {
      if (top + 1 == capacity) {
        m_top = top;
        Grow();
        entries = m_entries;
        capacity = m_capacity;
      }
      Entry& entry = entries[++top];
      entry.nameStart = nameStart;
      entry.element = element++;
    }
    m_top = top;
    return top - first;
  }
  // Pushes `count` entries whose names begin at nameStart, nameStart + step,
  // ..., their elements numbered on from `element`: the copies of one tag
  // repeated back to back, whose entries need no read of the text.
  void PushSeries(int32_t nameStart, int32_t step, int32_t count, ElementId element) {
    while (m_capacity - m_top <= count) Grow();
    Entry* const entries = m_entries + m_top + 1;
    for (int32_t i = 0; i < count; ++i) {
      entries[i].nameStart = nameStart + i * step;
      entries[i].element = element + i;
    }
    m_top += count;
  }
  // REQUIRES: Top() > 0.
  void Pop() {
    if (m_top <= m_countedTop) ForgetTop();
    --m_top;
  }
  // Pops every entry above `entry`. REQUIRES: 0 <= entry <= Top().
  void PopTo(int32_t entry);

  // The element of entry `entry`; 0 (the document) for entry 0.
  ElementId Element(int32_t entry) const { return m_entries[entry].element; }
  int32_t NameStart(int32_t entry) const { return m_entries[entry].nameStart; }
  // O(name length): the length is read from the text.
  int32_t NameLength(int32_t entry) const;

  // The length of the top entry's name when the units at `endName` are that
  // name followed by '>': the end tag "</" name ">" that the scanner would
  // read there and FindInnermost would match to the top. 0 otherwise, and
  // when no entry is open. Reads no unit past that '>' or past the first
  // unit that differs. The next read position follows from the name's
  // length alone, not from a search of the text, so that a run of end tags
  // does not wait on one search after another.
  int32_t ClosesTop(const char16_t* endName) const {
    if (m_top == 0) return 0;
    const char16_t* const name = m_text + m_entries[m_top].nameStart;
    int32_t length = 0;
    while (name[length] == endName[length] && !EndsTagName(name[length])) ++length;
    return endName[length] == u'>' && EndsTagName(name[length]) ? length : 0;
  }

  // The innermost entry whose name an end tag naming the `nameLength` units at
  // `nameStart` closes: its name begins with those units and ends there or
  // continues with a name-end unit (space / = [ ]). 0 when no entry matches.
  //
  // Costs O(nameLength) plus, once per entry pushed, O(its name length): an
  // end tag that does not close the top entry first meets a filter of the open
  // names by first unit and length, and only one that passes it the index of
  // every prefix that an end tag can match. Both are built for an entry only
  // once an end tag does not match the top, so a well-formed text pays
  // nothing for them.
  int32_t FindInnermost(int32_t nameStart, int32_t nameLength) {
    if (m_top != 0 && Matches(m_top, nameStart, nameLength)) return m_top;
    return FindBelowTop(nameStart, nameLength);
  }

 private:
  // Written by Push before it is read; entry 0 is set up by the constructor.
  struct Entry {
    int32_t nameStart;
    ElementId element;
  };

  // One name prefix that an end tag can match, for one entry. Keys are added
  // and removed in stack order, so every table chain is a stack too.
  struct Key {
    uint64_t hash;
    int32_t length;
    int32_t entry;
    int32_t outer; // the key of the next entry down with the same prefix; -1 none
    int32_t slot;  // its slot in m_slots
  };

  // Buckets of the filter: open-name prefixes counted by first unit and length.
  static constexpr int32_t FILTER_BUCKETS = 256;

  // Doubles the room for entries.
  void Grow();
  // The end tag's n units equal the entry's first n (exact, unit by unit, the
  // engine's name test) and the entry's name ends after them or goes on with a
  // name-end unit. A name shorter than n differs from the end tag at the unit
  // that ends it, which no end-tag name holds. Inline: a well-formed text
  // tests every end tag against the top entry.
  bool Matches(int32_t entry, int32_t nameStart, int32_t nameLength) const {
    const char16_t* const name = m_text + m_entries[entry].nameStart;
    const char16_t* const endName = m_text + nameStart;
    for (int32_t i = 0; i < nameLength; ++i) {
      if (name[i] != endName[i]) return false;
    }
    const char16_t after = name[nameLength];
    return after == 0 || HasClass(after, CC_TAG_NAME_END | CC_NAME_END);
  }
  int32_t FindBelowTop(int32_t nameStart, int32_t nameLength);
  // Takes the top entry out of the filter, and out of the index when it is there.
  void ForgetTop();
  // Empties the filter and the index.
  void ForgetAll();
  // Adds `delta` to the filter count of every key of `entry`.
  void CountKeys(int32_t entry, uint32_t delta);
  // Counts the keys of every entry above m_countedTop, up to the top.
  void CountUpToTop();
  void IndexUpToTop();
  void AddKey(uint64_t hash, int32_t length, int32_t entry);
  void LinkKey(int32_t key);
  void GrowTable(size_t minimumSlots);
  int32_t FindSlot(uint64_t hash, int32_t length) const;

  const char16_t* m_text;
  Entry m_inlineEntries[INITIAL_ENTRIES];
  Entry* m_entries;                     // m_inlineEntries, or once grown a block of the C heap
  int32_t m_capacity = INITIAL_ENTRIES; // entries m_entries has room for
  int32_t m_top = 0;

  int32_t m_countedTop = 0;        // entries 1 .. m_countedTop are in the filter
  bool m_filterReady = false;      // m_filter is set up: only once an end tag misses the top
  uint32_t m_filter[FILTER_BUCKETS];
  int32_t m_indexedTop = 0;        // entries 1 .. m_indexedTop have their keys indexed; <= m_countedTop
  // The index's two arrays grow with the nesting (24 bytes a key, 4 a slot),
  // so they take their blocks as the document's text does.
  std::vector<Key, CBlockAllocator<Key>> m_keys;           // in the order of their entries
  std::vector<int32_t, CBlockAllocator<int32_t>> m_slots;  // open addressing; a key index or -1; size a power of two
  int32_t m_distinctKeys = 0;      // occupied slots
};
