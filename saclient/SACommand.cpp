#include "saclient/SACommand.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/Utf.h"
#include "saclient/BoundValue.h"
#include "saclient/ConnectionState.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"

class CCommandState {
public:
  // Room for this many values, and for this many bytes of their texts, once
  // the first is set: setting a row's values one by one then neither moves
  // the earlier ones nor grows the text buffer again and again.
  static constexpr size_t kTypicalParameters = 16;
  static constexpr size_t kTypicalTextBytes = 1024;

  SAConnection* m_pConnection = nullptr;
  SAString m_strCommandText;
  BoundValues m_values;

  BoundValue& ValueAt(size_t position) {
    if (position == 0) {
      throw SAException(SAException::kClientLayerError, u"SACommand: parameter positions start at 1");
    }
    std::vector<BoundValue>& values = m_values.values;
    if (values.capacity() == 0) values.reserve(kTypicalParameters);
    if (values.size() < position) values.resize(position);
    return values[position - 1];
  }
};

namespace {

// The state of the last command destroyed on this thread, emptied, for the
// next one made: a caller that makes a command per statement (the row writer
// makes one per row) then reuses its value vector and text buffer instead of
// allocating them, and growing the buffer, for every statement.
thread_local std::unique_ptr<CCommandState> t_pSpareState;

// A spare state keeps a text buffer up to this size; a larger one, left by an
// unusually long value, is given back.
constexpr size_t kSpareTextBytes = 64 * 1024;

std::unique_ptr<CCommandState> TakeState() {
  if (t_pSpareState) return std::move(t_pSpareState);
  return std::make_unique<CCommandState>();
}

} // namespace

SACommand::SACommand() : m_pState(TakeState()) {}

SACommand::SACommand(SAConnection* pConnection, const SAString& commandText, SACommandType_t commandType)
    : SACommand() {
  m_pState->m_pConnection = pConnection;
  setCommandText(commandText, commandType);
}

SACommand::~SACommand() {
  if (t_pSpareState) return;
  CCommandState& state = *m_pState;
  state.m_pConnection = nullptr;
  state.m_strCommandText = SAString();
  state.m_values.Clear();
  if (state.m_values.texts.capacity() > kSpareTextBytes) std::string().swap(state.m_values.texts);
  t_pSpareState = std::move(m_pState);
}

SAConnection* SACommand::Connection() const { return m_pState->m_pConnection; }

void SACommand::setConnection(SAConnection* pConnection) { m_pState->m_pConnection = pConnection; }

void SACommand::setCommandText(SAString commandText, SACommandType_t commandType) {
  if (commandType != SA_CmdUnknown && commandType != SA_CmdSQLStmt) {
    throw SAException(SAException::kClientLayerError, u"SACommand: only SQL statements are supported");
  }
  m_pState->m_strCommandText = std::move(commandText);
  m_pState->m_values.Clear();
}

const SAString& SACommand::CommandText() const { return m_pState->m_strCommandText; }

void SACommand::SetParamText(size_t position, std::u16string_view value) {
  BoundValue& bound = m_pState->ValueAt(position);
  std::string& texts = m_pState->m_values.texts;
  if (texts.capacity() < CCommandState::kTypicalTextBytes) texts.reserve(CCommandState::kTypicalTextBytes);
  const size_t start = texts.size();
  platform::AppendUtf8(texts, value);
  bound.kind = BoundValue::Kind::Text;
  bound.textOffset = start;
  bound.textLength = texts.size() - start;
}

void SACommand::SetParamInt32(size_t position, int32_t value) {
  BoundValue& bound = m_pState->ValueAt(position);
  bound.kind = BoundValue::Kind::Int32;
  bound.int32 = value;
}

void SACommand::SetParamUInt32(size_t position, uint32_t value) {
  BoundValue& bound = m_pState->ValueAt(position);
  bound.kind = BoundValue::Kind::UInt32;
  bound.uint32 = value;
}

void SACommand::Execute() {
  if (!m_pState->m_pConnection) {
    throw SAException(SAException::kClientLayerError, u"SACommand::Execute: no connection is bound");
  }
  m_pState->m_pConnection->m_pState->Execute(m_pState->m_strCommandText.View(), m_pState->m_values);
}
