/*
 * Answers questions about the standard streams from the system first and from environment
 * variables second.
 */
#include "tools/host/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

StatusStyle StandardErrorStatusStyle() {
  if (isatty(STDERR_FILENO) != 1) return StatusStyle::None;
  const char* terminal = std::getenv("TERM");
  if (!terminal || !*terminal || std::strcmp(terminal, "dumb") == 0) return StatusStyle::Plain;
  return StatusStyle::Ansi;
}

unsigned StandardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  if (!columns) return 0;
  const long value = std::strtol(columns, nullptr, 10);
  // Text that starts with no number parses as 0 and counts as unknown, while "80x" gives 80;
  // values of 100000 and more are refused.
  return value > 0 && value < 100000 ? static_cast<unsigned>(value) : 0;
}
