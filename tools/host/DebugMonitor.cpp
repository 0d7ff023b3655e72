#include "tools/host/DebugMonitor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "module/operator/Operator.h"
#include "platform/DebugOutput.h"
#include "platform/Utf.h"
#include "tools/host/Console.h"
#include "tools/host/TraceLog.h"

namespace {

// Set on a thread whose last failure was shown: the rendering that follows an
// insert failure on the same thread is shown too, and so is the reason that
// follows either failure.
thread_local bool t_bShowStatement = false;
thread_local bool t_bShowReason = false;
// Set on a thread whose last failure's reason was a setting error: the row
// the spool takes next on it waits behind that error.
thread_local bool t_bSettingError = false;

// The failure texts as views measured once, here: compared as arrays, each
// would be measured again for every text the module writes.
constexpr std::u16string_view CONNECT_FAILURE = CONNECT_FAILURE_TEXT;
constexpr std::u16string_view INSERT_FAILURE = INSERT_FAILURE_TEXT;

// Whether the error number that starts `rest` ("1045: Access denied ...",
// the reason text after its prefix) is a setting error. The client layer's
// own -1 is not one.
bool IsSettingErrorReason(std::u16string_view rest) {
  constexpr size_t MOST_DIGITS = 9; // stays within int32_t
  int32_t number = 0;
  size_t digits = 0;
  for (; digits < rest.size() && digits < MOST_DIGITS && rest[digits] >= u'0' && rest[digits] <= u'9'; ++digits) {
    number = number * 10 + (rest[digits] - u'0');
  }
  return digits > 0 && IsSettingErrorNumber(number);
}

} // namespace

CDebugMonitor::CDebugMonitor(CConsole& console, CTraceLog* pTraceLog) : m_console(console), m_pTraceLog(pTraceLog) {
  platform::SetDebugOutputSink(&CDebugMonitor::Receive, this);
}

CDebugMonitor::~CDebugMonitor() { platform::SetDebugOutputSink(nullptr, nullptr); }

void CDebugMonitor::Receive(std::u16string_view text, void* context) {
  auto* self = static_cast<CDebugMonitor*>(context);
  if (self->m_pTraceLog) self->m_pTraceLog->WriteDebug(text);

  const bool bConnectFailure = text == CONNECT_FAILURE;
  const bool bInsertFailure = !bConnectFailure && text == INSERT_FAILURE;
  if (bConnectFailure || bInsertFailure) {
    (bConnectFailure ? self->m_nConnectFailures : self->m_nInsertFailures).fetch_add(1, std::memory_order_relaxed);
    const uint64_t number = self->m_nFailuresSeen.fetch_add(1, std::memory_order_relaxed) + 1;
    self->Show(text, number);
    t_bShowStatement = bInsertFailure && number <= FAILURES_SHOWN;
    t_bShowReason = number <= FAILURES_SHOWN;
    t_bSettingError = false;
    return;
  }
  if (text.starts_with(REASON_TEXT_PREFIX)) {
    self->CountReason(text.substr(REASON_TEXT_PREFIX.size()));
    t_bSettingError = IsSettingErrorReason(text.substr(REASON_TEXT_PREFIX.size()));
    if (t_bShowReason) {
      t_bShowReason = false;
      self->m_console.Line("  reason: error " + platform::Utf16ToUtf8(text.substr(REASON_TEXT_PREFIX.size())));
    }
    return;
  }
  if (text.starts_with(SETTINGS_UNREADABLE_TEXT)) {
    self->m_console.Line("module: " + platform::Utf16ToUtf8(text));
    return;
  }
  if (text.starts_with(SETTING_ERROR_TEXT_PREFIX)) {
    self->m_console.Line("setting error reported by the module: " +
                         platform::Utf16ToUtf8(text.substr(SETTING_ERROR_TEXT_PREFIX.size())));
    return;
  }
  self->CountSpool(text);
  if (t_bShowStatement) {
    t_bShowStatement = false;
    self->m_console.Line("  statement: " + platform::Utf16ToUtf8(text));
  }
}

namespace {

// The decimal number at the start of `text`; nothing when there is none.
std::optional<uint64_t> LeadingCount(std::u16string_view text) {
  uint64_t value = 0;
  size_t digits = 0;
  for (; digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9'; ++digits) {
    value = value * 10 + static_cast<uint64_t>(text[digits] - u'0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

} // namespace

void CDebugMonitor::CountSpool(std::u16string_view text) {
  // Every spool text starts so; a row's rendering starts with INSERT.
  constexpr std::u16string_view SPOOL_TEXTS = u"SecLog011103 sp";
  if (text.substr(0, SPOOL_TEXTS.size()) != SPOOL_TEXTS) return;
  const auto countAfter = [text](std::u16string_view prefix, std::atomic<uint64_t>& counter) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    if (const std::optional<uint64_t> count = LeadingCount(text.substr(prefix.size()))) {
      counter.fetch_add(*count, std::memory_order_relaxed);
    }
    return true;
  };
  if (text == SPOOLED_TEXT) {
    m_nSpooled.fetch_add(1, std::memory_order_relaxed);
    if (t_bSettingError) m_nSpooledBehindSettingError.fetch_add(1, std::memory_order_relaxed);
  } else if (text == SPOOL_FULL_TEXT || text == SPOOL_FAILED_TEXT) {
    if (m_nSpoolDropped.fetch_add(1, std::memory_order_relaxed) == 0) {
      m_console.Line("spool: " + platform::Utf16ToUtf8(text) + " (further drops are counted)");
    }
  } else if (text == REPLAY_REFUSED_TEXT) {
    m_nReplayRefused.fetch_add(1, std::memory_order_relaxed);
  } else if (countAfter(REPLAYED_TEXT, m_nReplayed) || countAfter(REPLAY_HELD_TEXT, m_nReplayHeld)) {
  } else if (countAfter(DAMAGED_TEXT, m_nDamaged)) {
    m_console.Line("spool: " + platform::Utf16ToUtf8(text));
  } else if (text.substr(0, TORN_END_TEXT.size()) == TORN_END_TEXT) {
    m_nTornEnds.fetch_add(1, std::memory_order_relaxed);
    m_console.Line("spool: " + platform::Utf16ToUtf8(text));
  } else if (text == CHECKPOINT_FAILED_TEXT) {
    m_console.Line("spool: " + platform::Utf16ToUtf8(text));
  } else if (text.substr(0, SPOOL_UNUSABLE_TEXT.size()) == SPOOL_UNUSABLE_TEXT) {
    m_bSpoolUnusable.store(true, std::memory_order_relaxed);
    m_console.Line("spool: " + platform::Utf16ToUtf8(text));
  }
}

void CDebugMonitor::CountReason(std::u16string_view reason) {
  // "1146: Table ... doesn't exist"; a number past the int32 range is no number.
  int64_t number = 0;
  size_t digits = 0;
  const bool bNegative = !reason.empty() && reason[0] == u'-';
  for (size_t at = bNegative ? 1 : 0; at < reason.size() && reason[at] >= u'0' && reason[at] <= u'9'; ++at) {
    if (++digits > 9) break;
    number = number * 10 + (reason[at] - u'0');
  }
  const int32_t errorNumber =
      digits == 0 || digits > 9 ? NO_ERROR_NUMBER : static_cast<int32_t>(bNegative ? -number : number);
  const std::lock_guard lock(m_reasonsMutex);
  ++m_reasons[errorNumber];
}

std::map<int32_t, uint64_t> CDebugMonitor::FailureReasons() const {
  const std::lock_guard lock(m_reasonsMutex);
  return m_reasons;
}

void CDebugMonitor::Show(std::u16string_view text, uint64_t failureNumber) {
  if (failureNumber <= FAILURES_SHOWN) {
    m_console.Line("database failure reported by the module: " + platform::Utf16ToUtf8(text));
  }
  if (failureNumber == FAILURES_SHOWN + 1) {
    m_console.Line(m_pTraceLog ? "further database failures are counted; every text is in the trace log"
                               : "further database failures are counted, not shown (--trace-log keeps them all)");
  }
}
