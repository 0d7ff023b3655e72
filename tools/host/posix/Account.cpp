/*
 * Names the account by the effective user id and builds the shell command that makes a file its
 * owner's alone.
 */
#include "tools/host/Account.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

std::string CurrentAccountName() {
  const uid_t user = geteuid();
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* pFound = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &pFound) == 0 && pFound && pFound->pw_name) {
    return pFound->pw_name;
  }
  // Without a password entry the number stands in, which chown accepts as well.
  return std::to_string(user);
}

std::string OwnerOnlyCommand(const std::string& path, const std::string& account) {
  return "chown " + account + " " + path + " && chmod 600 " + path;
}
