// SAException: every failure of the client layer.
//
// Carries the error number and message of the database client or server (a
// server error such as 1062 for a duplicate key, a client error such as 2003
// when the server cannot be reached), or CLIENT_LAYER_ERROR for a misuse the
// layer itself refuses (executing on a closed connection, an unbound
// parameter). Messages never contain a password.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "saclient/Export.h"
#include "saclient/SAString.h"

class QV_SACLIENT_API SAException : public std::exception {
public:
  // The error number of failures detected by the client layer itself.
  static constexpr int32_t CLIENT_LAYER_ERROR = -1;

  SAException(int32_t errorNumber, const SAString& message);

  int32_t ErrorNumber() const noexcept { return m_nErrorNumber; }
  const SAString& ErrorMessage() const noexcept { return m_strMessage; }
  // The message as UTF-8.
  const char* what() const noexcept override { return m_strWhat.c_str(); }

private:
  int32_t m_nErrorNumber;
  SAString m_strMessage;
  std::string m_strWhat;
};
