#include "db/FailureReason.h"

#include <atomic>
#include <limits>

#include "platform/DebugOutput.h"
#include "saclient/SAConnection.h"

namespace {

// What the process last met, across its connections: CONNECTED, OTHER_FAILURE
// or the number of a setting error.
constexpr int32_t CONNECTED = 0;
constexpr int32_t OTHER_FAILURE = std::numeric_limits<int32_t>::min();
std::atomic<int32_t> g_nLastState{CONNECTED};

void AppendNumberAndMessage(std::u16string& text, const SAConnection& connection) {
  for (const char digit : std::to_string(connection.LastErrorNumber())) text += static_cast<char16_t>(digit);
  text += u": ";
  text += connection.LastErrorText().View();
}

} // namespace

bool IsSettingError(int32_t errorNumber) {
  switch (errorNumber) {
  case 1044: // ER_DBACCESS_DENIED_ERROR
  case 1045: // ER_ACCESS_DENIED_ERROR
  case 1049: // ER_BAD_DB_ERROR
  case 1130: // ER_HOST_NOT_PRIVILEGED
  case 1698: // ER_ACCESS_DENIED_NO_PASSWORD_ERROR
  case 2005: // CR_UNKNOWN_HOST
  case 2009: // CR_WRONG_HOST_INFO
  case 2026: // CR_SSL_CONNECTION_ERROR
  case 5010: // the server asked for a login method refused without TLS
    return true;
  default:
    return false;
  }
}

std::u16string FailureReasonText(const SAConnection& connection) {
  std::u16string text(FAILURE_REASON_PREFIX);
  AppendNumberAndMessage(text, connection);
  return text;
}

void WriteFailureReason(const SAConnection& connection) {
  platform::OutputDebugString(FailureReasonText(connection).c_str());
  const int32_t number = connection.LastErrorNumber();
  const bool settingError = IsSettingError(number);
  // Relaxed is enough: the state orders nothing else, and each change is
  // named by the one thread whose exchange made it.
  if (g_nLastState.exchange(settingError ? number : OTHER_FAILURE, std::memory_order_relaxed) == number ||
      !settingError) {
    return;
  }
  std::u16string text(SETTING_ERROR_PREFIX);
  AppendNumberAndMessage(text, connection);
  text += SETTING_ERROR_ADVICE;
  platform::OutputDebugString(text.c_str());
}

void NoteConnected() {
  if (g_nLastState.load(std::memory_order_relaxed) != CONNECTED) {
    g_nLastState.store(CONNECTED, std::memory_order_relaxed);
  }
}
