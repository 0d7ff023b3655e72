// Trace output through the host process's logging facility.
//
// Every trace is a pair of records: first "[%t]" (the facility expands %t to the
// calling thread's id) with priority LM_INFO, then the message with the given
// priority. Each record carries the issuing source file and line, status 0 and
// the caller's last error, which ACE_DEBUG sets up exactly so.
//
// The text must be a string literal: the facility treats it as a format string,
// so outside text is never traced through this macro.
#pragma once

#include <ace/Log_Msg.h>

#define QV_TRACE(priority, literal)                 \
  do {                                              \
    ACE_DEBUG((LM_INFO, ACE_TEXT("[%t]")));         \
    ACE_DEBUG(((priority), ACE_TEXT("" literal))); \
  } while (0)
