// A processing module loaded the way the log server loads it: the library
// mapped by the system's loader and its five exports resolved by name.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/Exports.h"

// The library cannot be loaded or lacks exports; what() says which.
class CModuleError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CModuleLibrary {
public:
  // Loads `path` and resolves all five exports. Throws CModuleError naming the
  // path and every missing export.
  static std::unique_ptr<CModuleLibrary> Open(const std::string& path);

  // Unmaps the library; the module detaches.
  ~CModuleLibrary();
  CModuleLibrary(const CModuleLibrary&) = delete;
  CModuleLibrary& operator=(const CModuleLibrary&) = delete;

  const std::string& Path() const { return m_strPath; }

  // GetDesc's GBK text as UTF-8; bytes that do not decode are shown as \xNN.
  std::string DescriptionUtf8() const;

  LoadModuleDataFn LoadModuleData = nullptr;
  UnLoadModuleDataFn UnLoadModuleData = nullptr;
  ModuleTextFn GetDesc = nullptr;
  ModuleTextFn GetName = nullptr;
  ModuleTextFn GetModuleKey = nullptr;

private:
  CModuleLibrary(std::string path, void* pHandle) : m_strPath(std::move(path)), m_pHandle(pHandle) {}

  std::string m_strPath;
  void* m_pHandle;
};

// The module the host loads unless told otherwise: Quarvelin.so (Quarvelin.dll
// on Windows) in the executable's own folder (an installed tree), else the
// module of the build that made this executable.
std::string DefaultModulePath();

// GBK (code page 936) bytes as UTF-8; bytes that do not decode are shown as \xNN.
std::string GbkToUtf8(const std::string& gbk);
