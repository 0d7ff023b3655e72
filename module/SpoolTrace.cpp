#include "module/SpoolTrace.h"

#include <ace/Log_Msg.h>

void TraceSpoolOpen(const std::string& folder, bool bUsable, const std::string& problem) {
  ACE_DEBUG((LM_INFO, ACE_TEXT("[%t]")));
  if (bUsable) {
    ACE_DEBUG((LM_INFO, ACE_TEXT("[Spool Open] spool %C: ready\n"), folder.c_str()));
    return;
  }
  ACE_DEBUG((LM_ERROR,
             ACE_TEXT("[Spool Open] spool %C: %C; working without the spool: rows the database cannot take are lost\n"),
             folder.c_str(), problem.c_str()));
}
