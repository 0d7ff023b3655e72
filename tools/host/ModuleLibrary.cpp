#include "tools/host/ModuleLibrary.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/ExecutablePath.h"
#include "platform/Utf.h"
#include "tools/host/NativeLibrary.h"

namespace {

constexpr uint32_t EXECUTABLE_PATH_CAPACITY = 4096;

template <typename Fn>
Fn Resolve(void* pHandle, const char* name, std::vector<std::string>& missing) {
  void* symbol = FindNativeSymbol(pHandle, name);
  // Notes the name and goes on, so that Open can report all missing exports in one error.
  if (!symbol) missing.emplace_back(name);
  return reinterpret_cast<Fn>(symbol);
}

} // namespace

std::string DefaultModulePath() {
  char16_t executable[EXECUTABLE_PATH_CAPACITY] = {};
  platform::GetModuleFileName(executable, EXECUTABLE_PATH_CAPACITY);
  const std::filesystem::path beside =
      std::filesystem::path(platform::Utf16ToUtf8(executable)).parent_path() / NATIVE_MODULE_FILE_NAME;
  std::error_code error;
  if (executable[0] != 0 && std::filesystem::is_regular_file(beside, error)) return beside.string();
  return QUARVELIN_DEFAULT_MODULE;
}

std::unique_ptr<CModuleLibrary> CModuleLibrary::Open(const std::string& path) {
  std::string reason;
  void* pHandle = OpenNativeLibrary(path, reason);
  if (!pHandle) throw CModuleError("cannot load module " + path + ": " + reason);
  // The object takes the handle before the lookups, so the throw for missing exports also closes
  // the library.
  std::unique_ptr<CModuleLibrary> library(new CModuleLibrary(path, pHandle));
  std::vector<std::string> missing;
  library->LoadModuleData = Resolve<LoadModuleDataFn>(pHandle, "LoadModuleData", missing);
  library->UnLoadModuleData = Resolve<UnLoadModuleDataFn>(pHandle, "UnLoadModuleData", missing);
  library->GetDesc = Resolve<ModuleTextFn>(pHandle, "GetDesc", missing);
  library->GetName = Resolve<ModuleTextFn>(pHandle, "GetName", missing);
  library->GetModuleKey = Resolve<ModuleTextFn>(pHandle, "GetModuleKey", missing);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    throw CModuleError(path + " is not a processing module: it does not export " + names);
  }
  return library;
}

CModuleLibrary::~CModuleLibrary() { CloseNativeLibrary(m_pHandle); }

std::string CModuleLibrary::DescriptionUtf8() const {
  const char* description = GetDesc();
  return GbkToUtf8(description ? description : "");
}

std::string EscapedByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}
