#include "tools/host/CheckHints.h"

namespace {

struct Hint {
  int32_t errorNumber;
  const char* text;
};

constexpr char kApplySchema[] = "apply sql/seclog.sql (mariadb < sql/seclog.sql), which creates the database and table";
constexpr char kCompareSchema[] = "compare the table with sql/seclog.sql";
constexpr char kNothingAnswers[] =
    "nothing answers at addr and port: is the server running, listening on that address (bind-address) and port?";
constexpr char kServerClosed[] = "the server closed the connection: see its error log";

const Hint kHints[] = {
    {1044, "the user may not use database seclog: GRANT INSERT ON seclog.SecLog011103 TO the user"},
    {1045, "the server refused user and pass: check both in the settings file, that the user exists for the "
           "address the module connects from, and, for a user created REQUIRE SSL, that tls is on or verify"},
    {1049, kApplySchema},
    {1054, "the table lacks a column the module writes: compare the table with sql/seclog.sql"},
    {1062, "a unique key other than Id refuses the probe row: the module's rows may repeat every value but Id"},
    {1142, "the user may not insert into the table: GRANT INSERT ON seclog.SecLog011103 TO the user"},
    {1146, kApplySchema},
    {1264, "a number column is narrower than a 32-bit value (INT, INT UNSIGNED for IntIP): compare the table with "
           "sql/seclog.sql"},
    {1364, "the table has a required column the module does not write: give it a DEFAULT, allow NULL, or drop it"},
    {1366, "a text column cannot hold the full UTF-8 range: use utf8mb4, as sql/seclog.sql does"},
    {1406, "a column is narrower than the values the module sends (texts as wide as their record slots): widen it "
           "as in sql/seclog.sql"},
    {2002, kNothingAnswers},
    {2003, kNothingAnswers},
    {2005, "the host name in addr is unknown"},
    {2009, "addr cannot be read: host, host:port, [IPv6]:port, or such servers separated by commas"},
    {2006, kServerClosed},
    {2013, kServerClosed},
    {2026, "the TLS handshake failed: with tls=verify the server's certificate must be signed by the CA file and "
           "name the host in addr; with tls=on the server must have TLS enabled"},
};

} // namespace

const char* HintForError(int32_t errorNumber) {
  for (const Hint& hint : kHints) {
    if (hint.errorNumber == errorNumber) return hint.text;
  }
  return errorNumber > 0 ? kCompareSchema : nullptr;
}
