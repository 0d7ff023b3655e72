/*
 * Ties the module's entry points to one process-wide journal and one replay object. SpoolRow and
 * StartSpoolReplay both reach the journal through Journal(), which makes it on first need, while
 * g_spoolMutex serialises starting, stopping and freeing the replay.
 */
#include "module/Spool.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "module/Journal.h"
#include "module/SpoolReplay.h"
#include "module/SpoolSettings.h"
#include "module/SpoolTexts.h"
#include "platform/DebugOutput.h"

namespace {

std::mutex g_spoolMutex;
// Made on first use; freed at detach unless a replay thread that the host
// did not stop may still use them while the process exits.
std::atomic<CJournal*> g_pJournal{nullptr};
CSpoolReplay* g_pReplay = nullptr;

CJournal* Journal() {
  if (CJournal* const pJournal = g_pJournal.load(std::memory_order_acquire)) return pJournal;
  static std::mutex s_creating;
  const std::lock_guard<std::mutex> lock(s_creating);
  // Checked again under the lock, because another thread may have made the journal while this one
  // waited. With the spool off the pointer stays null, so the next call looks at the settings
  // again.
  if (!g_pJournal.load(std::memory_order_relaxed) && g_spoolSettings.Enabled()) {
    g_pJournal.store(new CJournal(std::filesystem::path(std::u16string(g_spoolSettings.dir)),
                                  g_spoolSettings.LimitBytes()),
                     std::memory_order_release);
  }
  return g_pJournal.load(std::memory_order_relaxed);
}

void Say(std::u16string_view text) { platform::OutputDebugString(std::u16string(text).c_str()); }

} // namespace

bool SpoolEnabled() { return g_spoolSettings.Enabled(); }

bool SpoolRow(const SecLogRow& row) {
  CJournal* const pJournal = Journal();
  if (!pJournal) return false;
  switch (pJournal->Append(row)) {
  case CJournal::AppendResult::Stored:
    Say(kSpooledText);
    return true;
  case CJournal::AppendResult::Full:
    Say(kSpoolFullText);
    return false;
  case CJournal::AppendResult::Failed:
    break;
  }
  Say(kSpoolFailedText);
  return false;
}

void StartSpoolReplay() {
  CJournal* const pJournal = Journal();
  if (!pJournal) return;
  const std::lock_guard<std::mutex> lock(g_spoolMutex);
  if (!g_pReplay) g_pReplay = new CSpoolReplay(*pJournal);
  g_pReplay->Start();
}

void StopSpoolReplay() {
  const std::lock_guard<std::mutex> lock(g_spoolMutex);
  if (g_pReplay) g_pReplay->Stop();
}

void ReleaseSpoolAtDetach() {
  const std::lock_guard<std::mutex> lock(g_spoolMutex);
  // Running() stays true until Stop has joined the thread, so one that was merely signalled still
  // keeps both objects alive here.
  if (g_pReplay && g_pReplay->Running()) {
    g_pReplay->Signal();
    return;
  }
  // The replay holds a reference to the journal, so it must go first.
  delete g_pReplay;
  g_pReplay = nullptr;
  delete g_pJournal.exchange(nullptr);
}
