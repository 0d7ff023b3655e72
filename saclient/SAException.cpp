/*
 * Converts the message to UTF-8 once, at construction, so what() only returns a stored pointer.
 */
#include "saclient/SAException.h"

SAException::SAException(int32_t errorNumber, const SAString& message)
    : m_nErrorNumber(errorNumber), m_strMessage(message), m_strWhat(message.ToUtf8()) {}
