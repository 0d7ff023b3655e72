// The prepared statements of one connection, keyed by statement text (UTF-8),
// least recently used dropped first. Internal to the client layer.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

struct st_mysql_stmt;

class CStatementCache {
public:
  explicit CStatementCache(size_t capacity) : m_nCapacity(capacity) {}
  ~CStatementCache() { Clear(); }
  CStatementCache(const CStatementCache&) = delete;
  CStatementCache& operator=(const CStatementCache&) = delete;

  // The statement kept for `text`, now the most recently used; null if none.
  st_mysql_stmt* Find(const std::string& text);
  // Keeps `statement` (owned from now on) for `text`, which must not be kept
  // yet; closes the least recently used one when full.
  void Insert(const std::string& text, st_mysql_stmt* statement);
  // Closes and forgets the statement kept for `text`, if any.
  void Erase(const std::string& text);
  // Closes and forgets every statement.
  void Clear();

  size_t Size() const { return m_mapEntries.size(); }

private:
  struct Entry {
    st_mysql_stmt* statement;
    std::list<std::string>::iterator recency;
  };
  size_t m_nCapacity;
  std::list<std::string> m_listRecency; // most recently used first
  std::unordered_map<std::string, Entry> m_mapEntries;
};
