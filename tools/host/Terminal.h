// What the host's standard streams are connected to, for its status line.
#pragma once

// How a status line can be drawn on a terminal.
enum class StatusStyle {
  None,  // no status line: not a terminal
  Plain, // redrawn with carriage returns and spaces only: a terminal that may take no escape codes
  Ansi,  // redrawn with a carriage return and "erase to the end of the line" (ESC [ K)
};

bool StandardOutputIsTerminal();

// None when standard error is no terminal; Plain when TERM is unset, empty or
// "dumb" (and on the Windows console); Ansi otherwise.
StatusStyle StandardErrorStatusStyle();

// The width of the terminal on standard error in columns, from the terminal
// itself, else from COLUMNS; 0 when neither tells.
unsigned StandardErrorColumns();
