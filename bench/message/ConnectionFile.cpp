/*
 * Collects key=value lines into a map, checks that the required keys have values, and only then
 * fills in the connection.
 */
#include "bench/message/ConnectionFile.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace bench {

DbConnection ReadConnectionFile(const std::string& strPath) {
  std::ifstream file(strPath);
  if (!file) throw std::runtime_error("cannot read the connection file " + strPath);
  std::map<std::string, std::string> values;
  std::string strLine;
  while (std::getline(file, strLine)) {
    const size_t nEquals = strLine.find('=');
    // The split is at the first '=', so a value may contain more of them. Lines without one are
    // skipped, and a repeated key keeps its last value.
    if (nEquals != std::string::npos) values[strLine.substr(0, nEquals)] = strLine.substr(nEquals + 1);
  }
  for (const char* pszKey : {"host", "port", "user", "database"}) {
    if (values[pszKey].empty()) throw std::runtime_error(strPath + " has no " + pszKey);
  }
  DbConnection connection;
  connection.m_strHost = values["host"];
  connection.m_nPort = static_cast<unsigned>(std::stoul(values["port"]));
  connection.m_strUser = values["user"];
  // The password is not among the required keys: a missing one becomes an empty string.
  connection.m_strPassword = values["password"];
  connection.m_strDatabase = values["database"];
  return connection;
}

} // namespace bench
