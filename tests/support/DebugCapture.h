// Captures the texts written to the debugger output channel, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class CDebugCapture {
public:
  CDebugCapture();  // installs itself as the channel's sink
  ~CDebugCapture(); // restores standard error

  std::vector<std::u16string> Texts() const;
  void Clear();

private:
  static void Receive(std::u16string_view text, void* context);

  mutable std::mutex m_mutex;
  std::vector<std::u16string> m_texts;
};
