// Reading a hardware-change record from one JSON object with the record's
// field names, and checking a raw record body.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/host/RecordBody.h"

// A record the host cannot use. Field() names the field at fault; it is empty
// when the text as a whole is (not JSON, not an object, a body too short).
// what() reads `field "X": <message>`, or just the message.
class CRecordError : public std::runtime_error {
public:
  CRecordError(std::string field, const std::string& message);
  const std::string& Field() const { return m_strField; }

private:
  std::string m_strField;
};

// Missing fields are 0 or empty. Throws CRecordError for a text that is not one
// JSON object, an unknown field, a value of the wrong type, an integer outside
// the int32 range, a text longer than its slot allows (counted in UTF-16
// units) and a text holding a NUL character, which would end it early.
CRecordBody ParseRecordJson(std::string_view line);

// A raw body as the host received it. Throws CRecordError unless it holds the
// whole fixed part and a zero unit ending the details inside it, so that the
// module never reads past the body. Fixed slots need no terminator: the module
// reads them only up to their width.
CRecordBody ParseRawBody(std::string_view bytes);
