#include "saclient/StatementCache.h"

#include <mysql.h>

st_mysql_stmt* CStatementCache::Find(const std::string& text) {
  const auto found = m_mapEntries.find(text);
  if (found == m_mapEntries.end()) return nullptr;
  m_listRecency.splice(m_listRecency.begin(), m_listRecency, found->second.recency);
  return found->second.statement;
}

void CStatementCache::Insert(const std::string& text, st_mysql_stmt* statement) {
  while (!m_mapEntries.empty() && m_mapEntries.size() >= m_nCapacity) {
    const std::string oldest = m_listRecency.back();
    Erase(oldest);
  }
  m_listRecency.push_front(text);
  m_mapEntries.emplace(text, Entry{statement, m_listRecency.begin()});
}

void CStatementCache::Erase(const std::string& text) {
  const auto found = m_mapEntries.find(text);
  if (found == m_mapEntries.end()) return;
  mysql_stmt_close(found->second.statement);
  m_listRecency.erase(found->second.recency);
  m_mapEntries.erase(found);
}

void CStatementCache::Clear() {
  for (auto& [text, entry] : m_mapEntries) mysql_stmt_close(entry.statement);
  m_mapEntries.clear();
  m_listRecency.clear();
}
