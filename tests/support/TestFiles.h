// Files and folders of a test's own.
#pragma once

#include <string>

namespace testsupport {

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);
// Writes `content` as the whole file; throws std::runtime_error when it cannot.
void WriteFile(const std::string& path, const std::string& content);

// A fresh folder under /tmp named after `prefix`, removed with everything in
// it by the destructor.
class CScratchDirectory {
public:
  explicit CScratchDirectory(const std::string& prefix);
  ~CScratchDirectory();
  CScratchDirectory(const CScratchDirectory&) = delete;
  CScratchDirectory& operator=(const CScratchDirectory&) = delete;

  const std::string& Path() const { return m_strPath; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return m_strPath + "/" + name; }

private:
  std::string m_strPath;
};

} // namespace testsupport
