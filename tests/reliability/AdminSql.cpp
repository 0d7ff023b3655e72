/*
 * Puts the SQL in a scratch file and feeds it to the mariadb client as standard input. The client
 * logs in through the server's socket under the name of the effective system user, without a
 * password option.
 */
#include "tests/reliability/AdminSql.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace reliability {
namespace {

std::string OperatingSystemUser() {
  const passwd* entry = getpwuid(geteuid());
  if (!entry) throw std::runtime_error("no name for the effective user");
  return entry->pw_name;
}

} // namespace

void AdminSql(const testdb::TestDbSettings& settings, const std::string& sql) {
  const testsupport::CScratchDirectory directory("quarvelin-admin");
  const std::string sqlPath = directory.File("admin.sql");
  testsupport::WriteFile(sqlPath, sql + "\n");
  const testsupport::ProcessResult result = testsupport::RunToEnd(
      "mariadb", {"--no-defaults", "--socket=" + settings.socket, "--user=" + OperatingSystemUser(), "--batch"}, sqlPath);
  // In batch mode the client stops at the first error, so statements before it may already have
  // taken effect.
  if (result.status != 0) throw std::runtime_error("administrator SQL failed: " + result.err);
}

} // namespace reliability
