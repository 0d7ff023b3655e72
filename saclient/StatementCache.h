// The prepared statements of one connection, keyed by statement text (UTF-16,
// as the commands hold it, so a statement that is kept is never converted
// again), least recently used dropped first. Internal to the client layer.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct st_mysql_stmt;

class CStatementCache {
public:
  explicit CStatementCache(size_t capacity) : m_nCapacity(capacity) {}
  ~CStatementCache() { Clear(); }
  CStatementCache(const CStatementCache&) = delete;
  CStatementCache& operator=(const CStatementCache&) = delete;

  // The statement kept for `text`, now the most recently used; null if none.
  // The most recently used text is recognised by one comparison, without
  // hashing: a connection that repeats one statement never hashes it.
  st_mysql_stmt* Find(std::u16string_view text);
  // Keeps `statement` (owned from now on) for `text`, which must not be kept
  // yet; closes the least recently used one when full.
  void Insert(std::u16string_view text, st_mysql_stmt* statement);
  // Closes and forgets the statement kept for `text`, if any.
  void Erase(std::u16string_view text);
  // Closes and forgets every statement.
  void Clear();

  size_t Size() const { return m_mapEntries.size(); }

private:
  struct Entry {
    std::u16string text;
    st_mysql_stmt* statement;
  };
  using EntryList = std::list<Entry>;

  void EraseEntry(EntryList::iterator entry);

  size_t m_nCapacity;
  EntryList m_listRecency; // most recently used first
  // Keys view the texts of m_listRecency, whose nodes never move.
  std::unordered_map<std::u16string_view, EntryList::iterator> m_mapEntries;
};
