#include "saclient/SessionTls.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <string>

#include "platform/Utf.h"
#include "saclient/SAException.h"
#include "saclient/TlsFailureText.h"

namespace {

// The login methods an unencrypted session answers: each proves the password
// with a challenge and sends nothing from which it can be read. Connector/C
// matches a method's name as a part of this text, so no other method's name
// may be a part of it (none of the library's is).
constexpr const char* METHODS_WITHOUT_TLS = "mysql_native_password,client_ed25519";

bool EqualsAsciiNoCase(std::u16string_view text, std::u16string_view lowerAscii) {
  return std::equal(text.begin(), text.end(), lowerAscii.begin(), lowerAscii.end(),
                    [](char16_t unit, char16_t lower) {
                      return (unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit) == lower;
                    });
}

bool IsOff(std::u16string_view mode) { return mode.empty() || EqualsAsciiNoCase(mode, u"off"); }

SAString FromUtf8(const char* text) { return SAString(platform::Utf8ToUtf16(text ? text : "")); }

void SetOption(MYSQL* mysql, mysql_option option, const void* value) {
  if (mysql_optionsv(mysql, option, value) != 0) {
    throw SAException(static_cast<int32_t>(mysql_errno(mysql)), FromUtf8(mysql_error(mysql)));
  }
}

} // namespace

void ApplyTlsOptions(MYSQL* mysql, std::u16string_view mode, std::u16string_view caFile) {
  if (IsOff(mode)) {
    SetOption(mysql, MARIADB_OPT_RESTRICTED_AUTH, METHODS_WITHOUT_TLS);
    return;
  }
  const bool verify = EqualsAsciiNoCase(mode, u"verify");
  if (!verify && !EqualsAsciiNoCase(mode, u"on")) {
    throw SAException(SAException::CLIENT_LAYER_ERROR,
                      u"SAConnection::Connect: the TLS option must be off, on or verify");
  }
  const my_bool enforce = 1;
  const my_bool verifyCertificate = verify ? 1 : 0;
  SetOption(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
  SetOption(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyCertificate);
  // An empty fingerprint: the library refuses a server that offers no TLS
  // before it writes anything when a fingerprint is set, and compares the
  // certificate with one only when it is not empty.
  SetOption(mysql, MARIADB_OPT_TLS_PEER_FP, "");
  if (verify && !caFile.empty()) {
    const std::string path = platform::Utf16ToUtf8(caFile);
    SetOption(mysql, MYSQL_OPT_SSL_CA, path.c_str());
  }
}

bool IsEncryptedAsAsked(MYSQL* mysql, std::u16string_view mode) {
  return IsOff(mode) || mysql_get_ssl_cipher(mysql) != nullptr;
}

std::string SessionCipher(MYSQL* mysql) {
  const char* cipher = mysql ? mysql_get_ssl_cipher(mysql) : nullptr;
  if (!cipher) return {};
  if (*cipher) return cipher;
  std::string named = "unnamed";
  if (mysql_query(mysql, "SHOW SESSION STATUS LIKE 'Ssl_cipher'") == 0) {
    if (MYSQL_RES* result = mysql_store_result(mysql)) {
      const MYSQL_ROW row = mysql_fetch_row(result);
      if (row && row[1] && *row[1]) named = row[1];
      mysql_free_result(result);
    }
  }
  return named;
}

SAException UnencryptedSessionError(std::u16string_view mode) {
  return SAException(CR_SSL_CONNECTION_ERROR, UnencryptedSessionText(mode));
}

SAException ConnectFailure(MYSQL* mysql, std::u16string_view mode, std::u16string_view caFile) {
  const unsigned int error = mysql_errno(mysql);
  SAString text = FromUtf8(mysql_error(mysql));
  std::u16string explained = ExplainTlsFailure(error, text.View(), mode, caFile);
  if (!explained.empty()) text = SAString(explained);
  return SAException(static_cast<int32_t>(error), text);
}
