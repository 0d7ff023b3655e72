/*
 * Passes calls on to a connection state object that holds the session, the options and the last
 * error, and that SACommand reaches too. Little is decided here: which client is accepted, and
 * that a handler's exception closes the connection just opened.
 */
#include "saclient/SAConnection.h"

#include "platform/Utf.h"
#include "saclient/ConnectionState.h"
#include "saclient/SAException.h"

SAConnection::SAConnection() : m_pState(std::make_unique<CConnectionState>()) {}

SAConnection::~SAConnection() = default;

bool SAConnection::isConnected() const { return m_pState->IsOpen(); }

bool SAConnection::isLost() const { return m_pState->IsLost(); }

void SAConnection::Connect(const SAString& connectionText, const SAString& user, const SAString& password,
                           SAClient_t client, SAConnectionHandler_t handler) {
  if (client != SA_MySQL_Client && client != SA_Client_NotSpecified) {
    throw SAException(SAException::CLIENT_LAYER_ERROR, u"SAConnection::Connect: only the MySQL client is supported");
  }
  m_pState->Open(connectionText, user, password);
  if (!handler) return;
  try {
    handler(*this);
  } catch (...) {
    // Closing comes before the rethrow, so the caller gets the handler's own exception, whatever
    // its type, with the connection already closed.
    m_pState->Close();
    throw;
  }
}

void SAConnection::Disconnect() { m_pState->Close(); }

SAString& SAConnection::setOption(const SAString& name) {
  // Indexing creates a missing entry, so the reference can be assigned to at once; Option uses
  // find and adds nothing.
  return m_pState->m_mapOptions[std::u16string(name.View())];
}

SAString SAConnection::Option(const SAString& name) const {
  const auto found = m_pState->m_mapOptions.find(name.View());
  return found == m_pState->m_mapOptions.end() ? SAString() : found->second;
}

void SAConnection::Commit() { m_pState->Commit(); }

void SAConnection::Rollback() { m_pState->Rollback(); }

int32_t SAConnection::LastErrorNumber() const { return m_pState->LastErrorNumber(); }

SAString SAConnection::LastErrorText() const { return m_pState->LastErrorText(); }

SAString SAConnection::TlsCipher() const { return SAString(platform::Utf8ToUtf16(m_pState->TlsCipher())); }
