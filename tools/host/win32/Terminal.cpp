#include "tools/host/Terminal.h"

#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/WindowsApi.h"

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

// The console takes escape codes only with its virtual-terminal mode on,
// which the host does not ask for: carriage returns and spaces always work.
StatusStyle StandardErrorStatusStyle() {
  return _isatty(_fileno(stderr)) != 0 ? StatusStyle::Plain : StatusStyle::None;
}

unsigned StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return static_cast<unsigned>(width);
  }
  const char* columns = std::getenv("COLUMNS");
  if (!columns) return 0;
  const long value = std::strtol(columns, nullptr, 10);
  return value > 0 && value < 100000 ? static_cast<unsigned>(value) : 0;
}
