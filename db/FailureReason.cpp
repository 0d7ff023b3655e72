/*
 * Formats a connection's last error as one prefixed text and sends it to the debugger.
 */
#include "db/FailureReason.h"

#include "platform/DebugOutput.h"
#include "saclient/SAConnection.h"

std::u16string FailureReasonText(const SAConnection& connection) {
  std::u16string text(kFailureReasonPrefix);
  // std::to_string yields only ASCII here, so a cast widens each character correctly.
  for (const char digit : std::to_string(connection.LastErrorNumber())) text += static_cast<char16_t>(digit);
  text += u": ";
  text += connection.LastErrorText().View();
  return text;
}

void WriteFailureReason(const SAConnection& connection) {
  platform::OutputDebugString(FailureReasonText(connection).c_str());
}
