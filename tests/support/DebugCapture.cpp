/*
 * The constructor hands the channel a static function with this object's address, so the object
 * must outlive its installation. The mutex lets texts arrive on one thread while a test copies or
 * clears the list on another.
 */
#include "tests/support/DebugCapture.h"

#include "platform/DebugOutput.h"

CDebugCapture::CDebugCapture() { platform::SetDebugOutputSink(&CDebugCapture::Receive, this); }

CDebugCapture::~CDebugCapture() { platform::SetDebugOutputSink(nullptr, nullptr); }

void CDebugCapture::Receive(std::u16string_view text, void* context) {
  auto* self = static_cast<CDebugCapture*>(context);
  std::lock_guard lock(self->m_mutex);
  self->m_texts.emplace_back(text);
}

std::vector<std::u16string> CDebugCapture::Texts() const {
  std::lock_guard lock(m_mutex);
  return m_texts;
}

void CDebugCapture::Clear() {
  std::lock_guard lock(m_mutex);
  m_texts.clear();
}
