// Standard error as the host's console: whole message lines from any thread,
// and on a terminal one status line that messages never break into. The
// status line is cut to the terminal's width, so that it never wraps, and
// drawn without escape codes on a terminal that may not take them.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "tools/host/Terminal.h"

// `text` cut to fit in `columns` - 1 columns (the last one would wrap on many
// terminals), at the last ", " that lets it fit, else at the width; 0
// columns: unknown, 80 are taken. One byte is one column: the host's status
// texts are ASCII.
std::string FitToWidth(std::string_view text, unsigned columns);

class CConsole {
public:
  // bStatusLine: a status line with escape codes, for a terminal of 80 columns.
  explicit CConsole(bool bStatusLine) : CConsole(bStatusLine ? StatusStyle::Ansi : StatusStyle::None, nullptr) {}
  // `pColumns` gives the width at each redraw (the terminal may be resized);
  // null: 80 columns.
  CConsole(StatusStyle style, unsigned (*pColumns)()) : m_style(style), m_pColumns(pColumns) {}

  bool HasStatusLine() const { return m_style != StatusStyle::None; }

  // Writes `text` and a line feed; a status line is cleared first and drawn
  // again by the next Status call.
  void Line(std::string_view text);

  // Replaces the status line; nothing happens without one.
  void Status(std::string_view text);
  // Clears the status line for good.
  void EndStatus();

private:
  void ClearStatusLocked();

  const StatusStyle m_style;
  unsigned (*const m_pColumns)();
  std::mutex m_mutex;
  size_t m_nStatusShown = 0; // columns of the status line on the screen; 0: none
  bool m_bStatusShown = false;
};
