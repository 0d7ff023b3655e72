/*
 * Keeps a statement's text and its values together and hands both to the bound connection's state
 * to run. Setting the text empties the values, so the text comes first, then the values by
 * position, then Execute. The single-value setters share one lookup that refuses position 0, and
 * SetParams falls back on them when values are already there. The statement is not run before
 * Execute.
 */
#include "saclient/SACommand.h"

#include <algorithm>

#include "saclient/ConnectionState.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"

SACommand::SACommand() = default;

SACommand::SACommand(SAConnection* pConnection, const SAString& commandText, SACommandType_t commandType)
    : m_pConnection(pConnection) {
  setCommandText(commandText, commandType);
}

SACommand::~SACommand() = default;

SAConnection* SACommand::Connection() const { return m_pConnection; }

void SACommand::setConnection(SAConnection* pConnection) { m_pConnection = pConnection; }

void SACommand::setCommandText(std::u16string_view commandText, SACommandType_t commandType) {
  // Checked before anything is cleared, so a refused type leaves the old statement and values in
  // place.
  if (commandType != SA_CmdUnknown && commandType != SA_CmdSQLStmt) {
    throw SAException(SAException::CLIENT_LAYER_ERROR, u"SACommand: only SQL statements are supported");
  }
  m_commandText.Clear();
  // The units are written into the room Extend gives and then counted by Add; CommandText shows as
  // many as are counted.
  std::copy(commandText.begin(), commandText.end(), m_commandText.Extend(commandText.size()));
  m_commandText.Add(commandText.size());
  m_values.Clear();
}

void SACommand::setCommandText(const char16_t* commandText, SACommandType_t commandType) {
  setCommandText(commandText ? std::u16string_view(commandText) : std::u16string_view(), commandType);
}

std::u16string_view SACommand::CommandText() const {
  return std::u16string_view(m_commandText.Data(), m_commandText.Size());
}

BoundValue& SACommand::ValueAt(size_t position) {
  if (position == 0) {
    throw SAException(SAException::CLIENT_LAYER_ERROR, u"SACommand: parameter positions start at 1");
  }
  return m_values.At(position);
}

void SACommand::SetParamText(size_t position, std::u16string_view value) {
  m_values.SetText(ValueAt(position), value);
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

void SACommand::SetParams(std::span<const SAParamValue> values) {
  // With no value set yet, the row can be appended in order as positions 1 to n.
  if (m_values.Count() == 0) {
    m_values.Append(values);
    return;
  }
  // Values set before: each position found as its setter finds it.
  for (size_t i = 0; i < values.size(); ++i) {
    // With position 3 set before and two values given, i = 0 and 1 set positions 1 and 2, and 3
    // keeps its value.
    const size_t position = i + 1;
    if (const auto* text = std::get_if<std::u16string_view>(&values[i])) {
      SetParamText(position, *text);
    } else if (const auto* signedValue = std::get_if<int32_t>(&values[i])) {
      SetParamInt32(position, *signedValue);
    } else {
      SetParamUInt32(position, std::get<uint32_t>(values[i]));
    }
  }
}

void SACommand::Execute() {
  if (!m_pConnection) {
    throw SAException(SAException::CLIENT_LAYER_ERROR, u"SACommand::Execute: no connection is bound");
  }
  m_pConnection->m_pState->Execute(CommandText(), m_values);
}
