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
#include "saclient/ConnectPacing.h"
#include "saclient/ConnectionText.h"
#include "saclient/SAString.h"
#include "saclient/ServerPassOver.h"
#include "saclient/StatementCache.h"

class SAException;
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

  // The last failure of Open, Commit, Rollback or Execute on this connection
  // (a call refused for the connection's state leaves it as it was).
  int32_t LastErrorNumber() const { return m_nLastErrorNumber; }
  const SAString& LastErrorText() const { return m_strLastErrorText; }
  // The cipher of the open session; empty when it is not encrypted or closed.
  std::string TlsCipher() const;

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
  void OpenUnrecorded(std::u16string_view connectionText, const SAString& user, const SAString& password);
  void ExecuteUnrecorded(std::u16string_view statement, const BoundValues& values);
  void Remember(const SAException& error);

  std::u16string_view Option(std::u16string_view name) const;
  void RequireOpen(const char16_t* operation) const;
  st_mysql_stmt* Prepare(std::u16string_view statement);
  // Runs the statement once on the current session; false with the error in
  // `error` when it failed.
  bool TryExecute(std::u16string_view statement, const BoundValues& values, unsigned int& error, SAString& message);

  // Sessions: a new one on the first server of the list that answers and is
  // not passed over (m_passOver), paced by m_pacing, each with the options
  // read at Open (TCP whenever a port is given, TLS); the current one closed
  // after it was found lost. A session counts as a success for the pacing and
  // the pass-over only once a statement or commit succeeded in it.
  void MakeSession();
  void PassOver(size_t server, const SAException& reason);
  void ProveSession();
  // Throws while m_pacing holds the next attempt back. The refusal is not
  // recorded as the last error: the failure that started the wait stays there.
  void RefuseWhilePacing() const;
  void DropSession();
  // After `error` on the current session: true (and the session dropped) when
  // the session is gone and a reconnect may make a new one. A server that
  // timed out or cannot take rows is passed over first.
  bool LoseSessionOn(unsigned int error, const SAString& message);

  st_mysql* m_pMysql = nullptr;
  bool m_bOpen = false;
  bool m_bReconnect = false;
  // A statement ran since the last Commit or Rollback: its work lives only in
  // the current session, so a lost session is not silently replaced.
  bool m_bPendingWork = false;
  bool m_bCacheStatements = true;
  CStatementCache m_statementCache;
  CConnectPacing m_pacing;
  CServerPassOver m_passOver;
  size_t m_nSessionServer = 0; // the current session's server, in m_target.servers
  bool m_bSessionProven = false;
  // Why a server was last passed over: the error a walk that finds every
  // server passed over reports.
  int32_t m_nPassOverErrorNumber = 0;
  SAString m_strPassOverErrorText;
  ConnectionTarget m_target;
  std::string m_strCharacterSet;
  std::u16string m_strTlsMode;
  std::u16string m_strTlsCa;
  std::string m_strUser;
  std::string m_strSecret; // kept for reconnects, wiped at Close
  int32_t m_nLastErrorNumber = 0;
  SAString m_strLastErrorText;
};
