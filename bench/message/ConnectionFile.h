// The connection file that scripts/db writes for a throwaway server: host,
// port, user, password, socket and database as key=value lines.
#pragma once

#include <string>

namespace bench {

struct DbConnection {
  std::string m_strHost;
  unsigned m_nPort = 0;
  std::string m_strUser;
  std::string m_strPassword; // never printed
  std::string m_strDatabase;
};

// Throws std::runtime_error naming the file (never a value) when it cannot be
// read or lacks host, port, user or database.
DbConnection ReadConnectionFile(const std::string& strPath);

} // namespace bench
