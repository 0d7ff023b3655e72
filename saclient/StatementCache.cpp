/*
 * Keeps prepared statements in a list ordered by use, with a map from text to list node for
 * lookup. Find moves a hit to the front, so Insert can drop entries from the back. The cache
 * closes a statement when it is evicted, erased or cleared, so a pointer from Find is valid only
 * until then.
 */
#include "saclient/StatementCache.h"

#include <mysql.h>

#include <cstring>

namespace {

// char_traits<char16_t>::compare walks unit by unit; statement texts run to
// hundreds of units and are compared on every execution.
bool SameText(std::u16string_view left, std::u16string_view right) {
  return left.size() == right.size() && std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0;
}

} // namespace

st_mysql_stmt* CStatementCache::Find(std::u16string_view text) {
  if (m_listRecency.empty()) return nullptr;
  if (SameText(m_listRecency.front().text, text)) return m_listRecency.front().statement;
  const auto found = m_mapEntries.find(text);
  if (found == m_mapEntries.end()) return nullptr;
  // Splicing relinks the node without copying it, so the map's iterator and key stay valid.
  m_listRecency.splice(m_listRecency.begin(), m_listRecency, found->second);
  return found->second->statement;
}

void CStatementCache::Insert(std::u16string_view text, st_mysql_stmt* statement) {
  while (!m_listRecency.empty() && m_listRecency.size() >= m_nCapacity) EraseEntry(std::prev(m_listRecency.end()));
  // The key must view the stored copy, not the parameter, whose text may end with the call. With
  // capacity 0 the loop above stops at an empty list, so one entry is still kept.
  m_listRecency.push_front(Entry{std::u16string(text), statement});
  m_mapEntries.emplace(m_listRecency.front().text, m_listRecency.begin());
}

void CStatementCache::Erase(std::u16string_view text) {
  const auto found = m_mapEntries.find(text);
  if (found != m_mapEntries.end()) EraseEntry(found->second);
}

void CStatementCache::EraseEntry(EntryList::iterator entry) {
  mysql_stmt_close(entry->statement);
  m_mapEntries.erase(entry->text); // before the text it views goes
  m_listRecency.erase(entry);
}

void CStatementCache::Clear() {
  for (Entry& entry : m_listRecency) mysql_stmt_close(entry.statement);
  m_mapEntries.clear();
  m_listRecency.clear();
}
