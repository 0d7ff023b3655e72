#include "tools/host/CheckHints.h"

#include <string_view>

namespace {

struct Hint {
  int32_t errorNumber;
  const char* text; // "sql/seclog.sql" stands for the schema's path as the operator finds it
};

constexpr std::string_view SCHEMA_NAME = "sql/seclog.sql";

constexpr char APPLY_SCHEMA[] = "apply sql/seclog.sql (mariadb < sql/seclog.sql), which creates the database and table";
constexpr char NOTHING_ANSWERS[] =
    "nothing answers at addr and port: is the server running, listening on that address (bind-address) and port?";
constexpr char SERVER_CLOSED[] = "the server closed the connection: see its error log";
constexpr char NOT_A_SERVER[] =
    "something answers at addr and port, but not as a MariaDB or MySQL server: check the port";
constexpr char PASSWORD_EXPIRED[] =
    "the user's password has expired: as an administrator, ALTER USER the user IDENTIFIED BY a new password, and "
    "put it in pass";
constexpr char ACCOUNT_LOCKED[] = "the account is locked: as an administrator, ALTER USER the user ACCOUNT UNLOCK";
constexpr char CONNECTION_BROKE[] =
    "the connection broke while the server read or wrote it: see the server's error log, and anything between "
    "(a proxy, a firewall)";

// Errors the server or the client library gives at login, then those the
// probe row meets.
const Hint HINTS[] = {
    {1040, "the server has max_connections sessions already: raise max_connections or find who holds them "
           "(SHOW PROCESSLIST)"},
    {1043, NOT_A_SERVER},
    {1044, "the user may not use database seclog: GRANT INSERT ON seclog.SecLog011103 TO the user"},
    {1045, "the server refused user and pass: check both in the settings file, that the user exists for the "
           "address the module connects from, and, for a user created REQUIRE SSL, that tls is on or verify"},
    {1049, APPLY_SCHEMA},
    {1053, "the server is shutting down: check again once it is up"},
    {1129, "the server blocks this machine after too many failed connects: mariadb-admin flush-hosts as an "
           "administrator, then find what failed (max_connect_errors)"},
    {1130, "no user of the server may connect from this machine's address: CREATE USER for the address the "
           "module connects from (the server names it in the error)"},
    {1152, CONNECTION_BROKE},
    {1158, CONNECTION_BROKE},
    {1159, CONNECTION_BROKE},
    {1160, CONNECTION_BROKE},
    {1161, CONNECTION_BROKE},
    {1184, "the server aborted the session at login (a failing init_connect?): see its error log"},
    {1203, "the user has max_user_connections sessions already: raise the limit (ALTER USER ... WITH "
           "MAX_USER_CONNECTIONS) or run fewer threads"},
    {1226, "the user used up a resource limit (MAX_CONNECTIONS_PER_HOUR and the like): ALTER USER ... WITH the "
           "limit at 0, or wait for the hour to end"},
    {1251, "the user's authentication method is one the client cannot answer: give the user a password with "
           "ALTER USER ... IDENTIFIED BY"},
    {1275, "the user's password is stored in the old format: set it again (ALTER USER ... IDENTIFIED BY)"},
    {1698, "the server refused the user before any password check: no such user exists for the address the "
           "module connects from, or the user may log in only as the operating system's account of that name "
           "(unix_socket, as root on Debian), which a connection over the network cannot prove; create a user "
           "with a password for that address and put both in user and pass"},
    {1820, PASSWORD_EXPIRED},
    {1862, PASSWORD_EXPIRED},
    {1927, "the server killed the session (an administrator's KILL, or a shutdown): check again"},
    {3118, ACCOUNT_LOCKED},
    {4151, ACCOUNT_LOCKED},
    {2002, NOTHING_ANSWERS},
    {2003, NOTHING_ANSWERS},
    {2005, "the host name in addr is unknown"},
    {2009, "addr cannot be read: host, host:port, [IPv6]:port, or such servers separated by commas"},
    {2006, SERVER_CLOSED},
    {2012, NOT_A_SERVER},
    {2013, SERVER_CLOSED},
    {2026, "tls=on and verify need a server that offers TLS (ssl_cert and ssl_key in its settings; SHOW VARIABLES "
           "LIKE 'have_ssl' says YES); with tls=verify, ca must name the CA file (PEM) that signed the server's "
           "certificate, and addr must be a name or address that the certificate holds"},
    {5010, "the server asks this user to log in with a method that hands over the password (mysql_clear_password, "
           "PAM's dialog, sha256_password or caching_sha2_password without TLS): set tls=verify with ca, or let the "
           "user log in with mysql_native_password or ed25519"},
    {2027, NOT_A_SERVER},
    {2059, "the server asks for an authentication method whose plugin the client cannot load: give the user a "
           "password method the client has (ALTER USER ... IDENTIFIED BY)"},
    {2061, "the authentication method failed on the client's side: see the error's text"},
    {5013, CONNECTION_BROKE},
    {5014, CONNECTION_BROKE},

    {1054, "the table lacks a column the module writes: compare the table with sql/seclog.sql"},
    {1062, "a unique key other than Id refuses the probe row: the module's rows may repeat every value but Id"},
    {1142, "the user may not insert into the table: GRANT INSERT ON seclog.SecLog011103 TO the user"},
    {1146, APPLY_SCHEMA},
    {1205, "another session holds a lock on the table: check again, or find it (SHOW PROCESSLIST)"},
    {1264, "a number column is narrower than a 32-bit value (INT, INT UNSIGNED for IntIP): compare the table with "
           "sql/seclog.sql"},
    {1290, "the server refuses writes (read_only, or an option like it): the module needs a server that takes rows"},
    {1364, "the table has a required column the module does not write: give it a DEFAULT, allow NULL, or drop it"},
    {1366, "a text column cannot hold the full UTF-8 range: use utf8mb4, as sql/seclog.sql does"},
    {1406, "a column is narrower than the values the module sends (texts as wide as their record slots): widen it "
           "as in sql/seclog.sql"},
};

std::string WithSchemaPath(std::string_view text, const std::string& schemaPath) {
  std::string result;
  for (size_t at = text.find(SCHEMA_NAME); at != std::string_view::npos; at = text.find(SCHEMA_NAME)) {
    result.append(text.substr(0, at)).append(schemaPath);
    text.remove_prefix(at + SCHEMA_NAME.size());
  }
  return result.append(text);
}

// What the settings add to a refused login.
std::string LoginNote(int32_t errorNumber, const HintContext& context) {
  std::string note;
  if ((errorNumber == 1045 || errorNumber == 1698) && context.bUserEmpty) {
    note += "; the settings give no user (no user key in [sqlconn], or a misspelled one), so the client logged in "
            "as the operating system's account name";
  }
  if ((errorNumber == 1045 || errorNumber == 1130 || errorNumber == 1698) && context.bLocalServer) {
    note += "; a server on this machine tells 'user'@'localhost' from 'user'@'127.0.0.1': create the user for the "
            "one that addr names";
  }
  return note;
}

} // namespace

std::string HintForError(int32_t errorNumber, const HintContext& context) {
  for (const Hint& hint : HINTS) {
    if (hint.errorNumber == errorNumber) {
      return WithSchemaPath(hint.text, context.schemaPath) + LoginNote(errorNumber, context);
    }
  }
  return "no hint for this error: see its text, and the server's error log";
}
