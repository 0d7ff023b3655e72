// The further debugger text that follows the row writer's failure texts: the
// reason the client layer or the server gave for the connection's last error,
// so that an operator sees why rows are not stored.
#pragma once

#include <string>
#include <string_view>

class SAConnection;

// Every reason text starts with this; the number and the message follow:
// "SecLog011103 database error 1146: Table 'seclog.SecLog011103' doesn't exist".
inline constexpr std::u16string_view kFailureReasonPrefix = u"SecLog011103 database error ";

// The reason text for the last error of `connection`.
std::u16string FailureReasonText(const SAConnection& connection);

// Writes FailureReasonText(connection) to the debugger output, as one text.
void WriteFailureReason(const SAConnection& connection);
