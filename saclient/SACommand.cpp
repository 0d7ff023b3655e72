#include "saclient/SACommand.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/Utf.h"
#include "saclient/ConnectionState.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"

namespace {

// Room for this many values, and for this many bytes of their texts, once the
// first is set: setting a row's values one by one then neither moves the
// earlier ones nor grows the text buffer again and again.
constexpr size_t kTypicalParameters = 16;
constexpr size_t kTypicalTextBytes = 1024;

} // namespace

SACommand::SACommand() = default;

SACommand::SACommand(SAConnection* pConnection, const SAString& commandText, SACommandType_t commandType)
    : m_pConnection(pConnection) {
  setCommandText(commandText, commandType);
}

SACommand::~SACommand() = default;

SAConnection* SACommand::Connection() const { return m_pConnection; }

void SACommand::setConnection(SAConnection* pConnection) { m_pConnection = pConnection; }

void SACommand::setCommandText(SAString commandText, SACommandType_t commandType) {
  if (commandType != SA_CmdUnknown && commandType != SA_CmdSQLStmt) {
    throw SAException(SAException::kClientLayerError, u"SACommand: only SQL statements are supported");
  }
  m_strCommandText = std::move(commandText);
  m_values.Clear();
}

const SAString& SACommand::CommandText() const { return m_strCommandText; }

BoundValue& SACommand::ValueAt(size_t position) {
  if (position == 0) {
    throw SAException(SAException::kClientLayerError, u"SACommand: parameter positions start at 1");
  }
  std::vector<BoundValue>& values = m_values.values;
  if (values.capacity() == 0) values.reserve(kTypicalParameters);
  // Values are set one position after another: one in place, not a resize.
  while (values.size() < position) values.emplace_back();
  return values[position - 1];
}

void SACommand::SetParamText(size_t position, std::u16string_view value) {
  BoundValue& bound = ValueAt(position);
  std::string& texts = m_values.texts;
  if (texts.capacity() < kTypicalTextBytes) texts.reserve(kTypicalTextBytes);
  const size_t start = texts.size();
  platform::AppendUtf8(texts, value);
  bound.kind = BoundValue::Kind::Text;
  bound.textOffset = start;
  bound.textLength = texts.size() - start;
}

void SACommand::SetParamInt32(size_t position, int32_t value) {
  BoundValue& bound = ValueAt(position);
  bound.kind = BoundValue::Kind::Int32;
  bound.int32 = value;
}

void SACommand::SetParamUInt32(size_t position, uint32_t value) {
  BoundValue& bound = ValueAt(position);
  bound.kind = BoundValue::Kind::UInt32;
  bound.uint32 = value;
}

void SACommand::Execute() {
  if (!m_pConnection) {
    throw SAException(SAException::kClientLayerError, u"SACommand::Execute: no connection is bound");
  }
  m_pConnection->m_pState->Execute(m_strCommandText.View(), m_values);
}
