// Standard error as the host's console: whole message lines from any thread,
// and on a terminal one status line that messages never break into.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

class CConsole {
public:
  // bStatusLine: standard error is a terminal, so a status line may be drawn.
  explicit CConsole(bool bStatusLine) : m_bStatusLine(bStatusLine) {}

  // True when standard error is a terminal.
  static bool StandardErrorIsTerminal();

  bool HasStatusLine() const { return m_bStatusLine; }

  // Writes `text` and a line feed; a status line is cleared first and drawn
  // again by the next Status call.
  void Line(std::string_view text);

  // Replaces the status line; nothing happens without one.
  void Status(std::string_view text);
  // Clears the status line for good.
  void EndStatus();

private:
  void ClearStatusLocked();

  const bool m_bStatusLine;
  std::mutex m_mutex;
  bool m_bStatusShown = false;
};
