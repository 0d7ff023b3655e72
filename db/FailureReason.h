// The further debugger texts that follow the row writer's failure texts: the
// reason the client layer or the server gave for the connection's last error,
// so that an operator sees why rows are not stored, and, when that reason is
// a setting error, a text that says so once each time the module comes to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SAConnection;

// Every reason text starts with this; the number and the message follow:
// "SecLog011103 database error 1146: Table 'seclog.SecLog011103' doesn't exist".
inline constexpr std::u16string_view FAILURE_REASON_PREFIX = u"SecLog011103 database error ";

// The text that names a setting error starts with this; the number and the
// message follow, then SETTING_ERROR_ADVICE.
inline constexpr std::u16string_view SETTING_ERROR_PREFIX = u"SecLog011103 setting error ";
inline constexpr std::u16string_view SETTING_ERROR_ADVICE =
    u"; no row reaches the database until addr, port, user, pass, tls or ca (or the server's account) is mended";

// Errors that waiting does not mend: the server refused the login (1045,
// 1698), the account may not use the database or connect from this host
// (1044, 1130), the database does not exist (1049), the host in addr is
// unknown (2005) or addr is malformed (2009), or the TLS handshake was
// refused (2026).
bool IsSettingError(int32_t errorNumber);

// The reason text for the last error of `connection`.
std::u16string FailureReasonText(const SAConnection& connection);

// Writes FailureReasonText(connection) to the debugger output, as one text.
// When the error is a setting error other than the one the process last met
// (with no successful connect or other failure between), a second text
// follows: SETTING_ERROR_PREFIX, the number and message, SETTING_ERROR_ADVICE.
void WriteFailureReason(const SAConnection& connection);

// Tells the reasons that a connect succeeded: the next setting error is a
// change of state and is named again. ConnectDb calls it.
void NoteConnected();
