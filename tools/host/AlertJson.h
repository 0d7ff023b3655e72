// An alert packet as one line of JSON with the packet's field names.
#pragma once

#include <string>

#include "host/ChangeRecords.h"

// One JSON object in the packet's field order, ended by a line feed. Texts are
// read up to their terminator or slot width and written as UTF-8 (a lone
// surrogate becomes U+FFFD).
std::string AlertToJsonLine(const ChangeAlertPacket& packet);

// The same line appended to `out`, which keeps what it holds.
void AppendAlertJsonLine(std::string& out, const ChangeAlertPacket& packet);
