// The state behind an SAConnection: the Connector/C handle, the options and
// the prepared statements. Internal to the client layer; SAConnection and
// SACommand are its only users.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "saclient/BoundValue.h"
#include "saclient/SAString.h"
#include "saclient/StatementCache.h"

class SAException;
struct st_mysql;

class CConnectionState {
public:
  CConnectionState();
  ~CConnectionState();
  CConnectionState(const CConnectionState&) = delete;
  CConnectionState& operator=(const CConnectionState&) = delete;

  bool IsOpen() const { return m_pMysql != nullptr; }

  // The last failure of Open, Commit, Rollback or Execute on this connection
  // (a call refused for the connection's state leaves it as it was).
  int32_t LastErrorNumber() const { return m_nLastErrorNumber; }
  const SAString& LastErrorText() const { return m_strLastErrorText; }
  // The cipher of the open session; empty when it is not encrypted or closed.
  std::string TlsCipher() const;

  // Connects with the options in m_mapOptions; throws SAException.
  void Open(std::u16string_view connectionText, const SAString& user, const SAString& password);
  void Close();

  void Commit();
  void Rollback();

  // Runs `statement` with `values` for its placeholders, in order. The text is
  // converted to UTF-8 only when it is prepared.
  void Execute(std::u16string_view statement, const BoundValues& values);

  std::map<std::u16string, SAString, std::less<>> m_mapOptions;

private:
  void OpenUnrecorded(std::u16string_view connectionText, const SAString& user, const SAString& password);
  void ExecuteUnrecorded(std::u16string_view statement, const BoundValues& values);
  void Remember(const SAException& error);

  std::u16string_view Option(std::u16string_view name) const;
  void RequireOpen(const char16_t* operation) const;
  st_mysql_stmt* Prepare(std::u16string_view statement);

  st_mysql* m_pMysql = nullptr;
  bool m_bCacheStatements = true;
  CStatementCache m_statementCache;
  int32_t m_nLastErrorNumber = 0;
  SAString m_strLastErrorText;
};
