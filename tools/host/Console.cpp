#include "tools/host/Console.h"

#include <cstdio>

namespace {

constexpr unsigned ASSUMED_COLUMNS = 80;
constexpr char ERASE_LINE[] = "\r\033[K";

void WriteSpaces(size_t count) {
  for (; count > 0; --count) std::fputc(' ', stderr);
}

} // namespace

std::string FitToWidth(std::string_view text, unsigned columns) {
  const size_t room = (columns == 0 ? ASSUMED_COLUMNS : columns) - 1;
  if (text.size() <= room) return std::string(text);
  const size_t cut = text.rfind(", ", room);
  return std::string(text.substr(0, cut == std::string_view::npos || cut == 0 ? room : cut));
}

void CConsole::ClearStatusLocked() {
  if (!m_bStatusShown) return;
  if (m_style == StatusStyle::Ansi) {
    std::fputs(ERASE_LINE, stderr);
  } else {
    std::fputc('\r', stderr);
    WriteSpaces(m_nStatusShown);
    std::fputc('\r', stderr);
  }
  m_bStatusShown = false;
  m_nStatusShown = 0;
}

void CConsole::Line(std::string_view text) {
  std::lock_guard lock(m_mutex);
  ClearStatusLocked();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void CConsole::Status(std::string_view text) {
  if (m_style == StatusStyle::None) return;
  const std::string shown = FitToWidth(text, m_pColumns ? m_pColumns() : ASSUMED_COLUMNS);
  std::lock_guard lock(m_mutex);
  if (m_style == StatusStyle::Ansi) {
    std::fputs(ERASE_LINE, stderr);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
  } else {
    // Spaces over what the longer line before left, then back to its end.
    std::fputc('\r', stderr);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    if (m_bStatusShown && m_nStatusShown > shown.size()) {
      WriteSpaces(m_nStatusShown - shown.size());
      std::fputc('\r', stderr);
      std::fwrite(shown.data(), 1, shown.size(), stderr);
    }
  }
  std::fflush(stderr);
  m_bStatusShown = true;
  m_nStatusShown = shown.size();
}

void CConsole::EndStatus() {
  std::lock_guard lock(m_mutex);
  ClearStatusLocked();
  std::fflush(stderr);
}
