/*
 * Writes message lines and a redrawable status line to standard error, under one mutex so that
 * output from two threads cannot mix.
 */
#include "tools/host/Console.h"

#include <unistd.h>

#include <cstdio>

bool CConsole::StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// The caller holds m_mutex, because m_bStatusShown is read and changed here.
void CConsole::ClearStatusLocked() {
  if (!m_bStatusShown) return;
  std::fputs("\r\033[K", stderr);
  m_bStatusShown = false;
}

void CConsole::Line(std::string_view text) {
  std::lock_guard lock(m_mutex);
  ClearStatusLocked();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void CConsole::Status(std::string_view text) {
  if (!m_bStatusLine) return;
  std::lock_guard lock(m_mutex);
  std::fputs("\r\033[K", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  m_bStatusShown = true;
}

void CConsole::EndStatus() {
  std::lock_guard lock(m_mutex);
  ClearStatusLocked();
  std::fflush(stderr);
}
