// What an operator can do about an error the check met, by the error number
// of the client library or the server.
#pragma once

#include <cstdint>
#include <string>

// What the hints may refer to besides the error.
struct HintContext {
  std::string schemaPath = "sql/seclog.sql"; // the schema script as the operator finds it
  bool bUserEmpty = false;                   // the settings give no user name
  bool bLocalServer = false;                 // addr names this machine (localhost, 127.0.0.1, ::1)
};

// One or two sentences; for an error without a hint of its own "no hint"
// and where to look, never a guess.
std::string HintForError(int32_t errorNumber, const HintContext& context);
