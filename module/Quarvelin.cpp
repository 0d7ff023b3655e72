// The library's exports and what happens when it is attached and detached.
#include "host/Exports.h"

#include "host/ChangeRecords.h"
#include "module/BaseCommand.h"
#include "module/DbSettings.h"
#include "module/IniFile.h"
#include "module/ModuleKey.h"
#include "module/Spool.h"
#include "module/SpoolSettings.h"
#include "module/Trace.h"
#include "platform/Com.h"

namespace {

// "硬件变更信息日志分析处理模块" in GBK, as bytes so that the source encoding
// cannot change them.
constexpr char DESCRIPTION[] = {
    '\xD3', '\xB2', '\xBC', '\xFE', '\xB1', '\xE4', '\xB8', '\xFC', '\xD0', '\xC5',
    '\xCF', '\xA2', '\xC8', '\xD5', '\xD6', '\xBE', '\xB7', '\xD6', '\xCE', '\xF6',
    '\xB4', '\xA6', '\xC0', '\xED', '\xC4', '\xA3', '\xBF', '\xE9', '\0'};
static_assert(sizeof(DESCRIPTION) == 29);

constexpr char NAME[] = "Quarvelin";

// Attach, in this order: the handler object, COM for the loading thread, the
// database settings. Objects of one translation unit are initialised in the
// order of their definitions and destroyed in reverse.
CBaseCommand g_baseCommand;

struct ModuleAttach {
  ModuleAttach() {
    platform::CoInitialize(nullptr);
    const CIniFile iniFile;
    LoadDbSettings(iniFile, ReadFallbackCredentials(), g_dbSettings);
    LoadGroupCommitSetting(iniFile, g_dbSettings);
    LoadSpoolSettings(iniFile.Path(), g_spoolSettings);
    if (ReportUnreadableSettings(iniFile)) {
      QV_TRACE(LM_ERROR, "[CIniFile] The settings file exists but may not be read: every setting is a fallback.\n");
    }
  }
  // A replay thread still running here was not stopped by UnLoadModuleData;
  // a detach may only signal it.
  ~ModuleAttach() { ReleaseSpoolAtDetach(); }
};
ModuleAttach g_moduleAttach;

// The last server object given to LoadModuleData, null included; only
// UnLoadModuleData reads it.
ServerObject* g_pLoadedServerObject = nullptr;

} // namespace

QV_EXPORT int32_t QV_CDECL LoadModuleData(ServerObject* pServerObject) {
  g_pLoadedServerObject = pServerObject;
  QV_TRACE(LM_INFO, "[Base LoadModuleData] Begin.\n");
  if (pServerObject) {
    g_baseCommand.m_pServerObject = pServerObject;
    MessageManager* pMessageManager = pServerObject->m_pMessageManager;
    if (!pMessageManager) {
      QV_TRACE(LM_INFO, "[Base LoadModuleData] pMessageManager = NULL.\n");
    } else {
      pMessageManager->RegisterCommand(CHANGE_LOG_COMMAND, &g_baseCommand);
    }
  } else {
    QV_TRACE(LM_INFO, "[Base LoadModuleData] pServerObject is NULL.\n");
  }
  StartSpoolReplay();
  QV_TRACE(LM_INFO, "[Base LoadModuleData] End.\n");
  return 0;
}

QV_EXPORT int32_t QV_CDECL UnLoadModuleData() {
  QV_TRACE(LM_INFO, "[Base UnLoadModuleData] Begin.\n");
  if (g_pLoadedServerObject && g_pLoadedServerObject->m_pMessageManager) {
    g_pLoadedServerObject->m_pMessageManager->UnRegisterCommand(CHANGE_LOG_COMMAND);
  }
  StopSpoolReplay();
  QV_TRACE(LM_INFO, "[Base UnLoadModuleData] End.\n");
  return 0;
}

QV_EXPORT const char* QV_CDECL GetDesc() { return DESCRIPTION; }

QV_EXPORT const char* QV_CDECL GetName() { return NAME; }

QV_EXPORT const char* QV_CDECL GetModuleKey() { return MODULE_KEY; }
