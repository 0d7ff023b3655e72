// SACommand: one SQL statement with positional parameters, run on a connection.
//
// The statement uses MySQL's '?' placeholders; parameter positions count from
// 1 in the order of the placeholders. Every execution is a prepared statement
// with bound values: no value is ever pasted into the statement text. Texts
// are sent as UTF-8 (a lone surrogate becomes U+FFFD).
//
// Execute runs statements that return no rows (INSERT, UPDATE, DDL, ...); rows
// a statement does return are read and dropped.
//
// The command does not own its connection; the connection must outlive every
// Execute. Not thread-safe. A command keeps its statement and values until it
// is destroyed; nothing of it outlives it. A typical statement and row of
// values are held in the object itself (about 2 KiB), longer ones on the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "saclient/BoundValue.h"
#include "saclient/Export.h"
#include "saclient/InlineBuffer.h"
#include "saclient/SAString.h"

class SAConnection;

// One parameter value for SACommand::SetParams: a text (sent as UTF-8), a
// signed or an unsigned 32-bit integer. A text is a view, converted during the
// call; the command keeps its own copy.
using SAParamValue = std::variant<std::u16string_view, int32_t, uint32_t>;

// How the command text is to be taken. Both values mean an SQL statement.
enum SACommandType_t {
  SA_CmdUnknown = 0,
  SA_CmdSQLStmt = 1,
};

class QV_SACLIENT_API SACommand {
public:
  SACommand();
  explicit SACommand(SAConnection* pConnection, const SAString& commandText = SAString(),
                     SACommandType_t commandType = SA_CmdUnknown);
  virtual ~SACommand();
  SACommand(const SACommand&) = delete;
  SACommand& operator=(const SACommand&) = delete;

  SAConnection* Connection() const;
  void setConnection(SAConnection* pConnection);

  // Sets the statement (a copy; null is the empty text) and clears every
  // parameter value. Throws SAException for a command type other than the
  // two above.
  void setCommandText(std::u16string_view commandText, SACommandType_t commandType = SA_CmdUnknown);
  void setCommandText(const char16_t* commandText, SACommandType_t commandType = SA_CmdUnknown);
  std::u16string_view CommandText() const;

  // Set the value of parameter `position` (1 for the first '?'). Throw
  // SAException for position 0.
  void SetParamText(size_t position, std::u16string_view value);
  void SetParamInt32(size_t position, int32_t value);
  void SetParamUInt32(size_t position, uint32_t value);
  // Sets positions 1 to values.size() to `values`, as the setters above do
  // one by one; a position past those keeps its value. One call for a row:
  // the values are stored without a search for each position.
  void SetParams(std::span<const SAParamValue> values);

  // Runs the statement on the bound connection. Throws SAException when no
  // connection is bound or it is closed, when the statement has a different
  // number of placeholders than values set or a placeholder without a value,
  // and for every error of the client or the server. Commits nothing.
  virtual void Execute();

private:
  BoundValue& ValueAt(size_t position);

  // Room in the object for a typical statement, as BoundValues has for a
  // typical row's values: a command made for one row allocates nothing.
  static constexpr size_t INLINE_TEXT_UNITS = 256;

  SAConnection* m_pConnection = nullptr;
  CInlineBuffer<char16_t, INLINE_TEXT_UNITS> m_commandText;
  BoundValues m_values;
};
