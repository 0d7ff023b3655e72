// The state behind an SAConnection: the Connector/C handle, the options and
// the prepared statements. Internal to the client layer; SAConnection and
// SACommand are its only users.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "saclient/BoundValue.h"
#include "saclient/ConnectPacing.h"
#include "saclient/ConnectionText.h"
#include "saclient/SAString.h"
#include "saclient/StatementCache.h"

struct st_mysql;

class CConnectionState {
public:
  CConnectionState();
  ~CConnectionState();
  CConnectionState(const CConnectionState&) = delete;
  CConnectionState& operator=(const CConnectionState&) = delete;

  // Open from a successful Open to Close, also while its session is lost.
  bool IsOpen() const { return m_bOpen; }
  // Open, but the session was lost and is not made again yet.
  bool IsLost() const { return m_bOpen && m_pMysql == nullptr; }

  // Connects with the options in m_mapOptions to the first server of the
  // connection text that answers; throws SAException.
  void Open(std::u16string_view connectionText, const SAString& user, const SAString& password);
  void Close();

  void Commit();
  void Rollback();

  // Runs `statement` with `values` for its placeholders, in order. The text is
  // converted to UTF-8 only when it is prepared.
  void Execute(std::u16string_view statement, const BoundValues& values);

  std::map<std::u16string, SAString, std::less<>> m_mapOptions;

private:
  std::u16string_view Option(std::u16string_view name) const;
  void RequireOpen(const char16_t* operation) const;
  st_mysql_stmt* Prepare(std::u16string_view statement);
  // Runs the statement once on the current session; false with the error in
  // `error` when it failed.
  bool TryExecute(std::u16string_view statement, const BoundValues& values, unsigned int& error, SAString& message);

  // Sessions: a new one on the first server of the list that answers, paced by
  // m_pacing; the current one closed after it was found lost.
  void MakeSession();
  void DropSession();
  // After `error` on the current session: true (and the session dropped) when
  // the session is gone and a reconnect may make a new one.
  bool LoseSessionOn(unsigned int error);

  st_mysql* m_pMysql = nullptr;
  bool m_bOpen = false;
  bool m_bReconnect = false;
  // A statement ran since the last Commit or Rollback: its work lives only in
  // the current session, so a lost session is not silently replaced.
  bool m_bPendingWork = false;
  bool m_bCacheStatements = true;
  CStatementCache m_statementCache;
  CConnectPacing m_pacing;
  ConnectionTarget m_target;
  std::string m_strCharacterSet;
  std::string m_strUser;
  std::string m_strSecret; // kept for reconnects, wiped at Close
};
