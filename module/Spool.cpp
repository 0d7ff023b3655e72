#include "module/Spool.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "module/Journal.h"
#include "module/SpoolReplay.h"
#include "module/SpoolSettings.h"
#include "module/SpoolTrace.h"
#include "module/operator/SpoolTexts.h"
#include "platform/DebugOutput.h"
#include "platform/Utf.h"

namespace {

std::mutex g_spoolMutex;
// Made on first use; freed at detach unless a replay thread that the host
// did not stop may still use them while the process exits.
std::atomic<CJournal*> g_pJournal{nullptr};
std::atomic<bool> g_bJournalUsable{false};
CSpoolReplay* g_pReplay = nullptr;

void Say(std::u16string_view text) { platform::OutputDebugString(std::u16string(text).c_str()); }

// Says once, when the journal is opened, whether it can be used: a trace
// line and, when it cannot, a debugger text, both naming the folder.
void ReportOpen(const std::filesystem::path& folder, CJournal& journal, bool bUsable) {
  TraceSpoolOpen(PathText(folder), bUsable, journal.Problem());
  if (bUsable) return;
  std::u16string text(SPOOL_UNUSABLE_TEXT);
  text += folder.u16string();
  text += u": ";
  text += platform::Utf8ToUtf16(journal.Problem());
  text += SPOOL_UNUSABLE_END;
  Say(text);
}

// The journal, opened, when the spool is on; null when it is off.
CJournal* Journal() {
  if (CJournal* const pJournal = g_pJournal.load(std::memory_order_acquire)) return pJournal;
  static std::mutex s_creating;
  const std::lock_guard<std::mutex> lock(s_creating);
  if (!g_pJournal.load(std::memory_order_relaxed) && g_spoolSettings.Enabled()) {
    const std::filesystem::path folder(std::u16string(g_spoolSettings.dir));
    auto* pJournal = new CJournal(folder, g_spoolSettings.LimitBytes());
    const bool bUsable = pJournal->Open();
    ReportOpen(folder, *pJournal, bUsable);
    g_bJournalUsable.store(bUsable, std::memory_order_relaxed);
    g_pJournal.store(pJournal, std::memory_order_release);
  }
  return g_pJournal.load(std::memory_order_relaxed);
}

CJournal* UsableJournal() {
  CJournal* const pJournal = Journal();
  return pJournal && g_bJournalUsable.load(std::memory_order_relaxed) ? pJournal : nullptr;
}

} // namespace

bool SpoolEnabled() { return g_spoolSettings.Enabled() && UsableJournal() != nullptr; }

bool SpoolRow(const SecLogRow& row) {
  CJournal* const pJournal = UsableJournal();
  if (!pJournal) return false;
  switch (pJournal->Append(row)) {
  case CJournal::AppendResult::Stored:
    Say(SPOOLED_TEXT);
    return true;
  case CJournal::AppendResult::Full:
    Say(SPOOL_FULL_TEXT);
    return false;
  case CJournal::AppendResult::Failed:
    break;
  }
  Say(SPOOL_FAILED_TEXT);
  return false;
}

void StartSpoolReplay() {
  CJournal* const pJournal = UsableJournal();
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
