/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged, and ties a temporary
 * folder's lifetime to that of an object.
 */
#include "tests/support/TestFiles.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path);
}

CScratchDirectory::CScratchDirectory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern is the real folder name only after this
  // call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  m_strPath = pattern;
}

CScratchDirectory::~CScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(m_strPath, ignored);
}

} // namespace testsupport
