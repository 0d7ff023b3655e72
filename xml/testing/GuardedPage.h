// A text stored at the very end of a readable page whose next page is
// inaccessible, for tests of code that must not read past a text's storage.
// Test support only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "platform/Compiler.h"
#include "xml/UnitSearch.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(QV_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

// One readable page followed by an inaccessible one.
class CGuardedPage {
public:
  CGuardedPage() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    m_nBytes = info.dwPageSize;
    m_pPage = static_cast<char*>(VirtualAlloc(nullptr, 2 * m_nBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    m_bReady = m_pPage != nullptr && VirtualProtect(m_pPage + m_nBytes, m_nBytes, PAGE_NOACCESS, &old);
#else
    m_nBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * m_nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_pPage = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
    m_bReady = m_pPage != nullptr && mprotect(m_pPage + m_nBytes, m_nBytes, PROT_NONE) == 0;
#endif
  }
  ~CGuardedPage() {
    Unpoison();
    if (m_pPage == nullptr) return;
#if defined(_WIN32)
    VirtualFree(m_pPage, 0, MEM_RELEASE);
#else
    munmap(m_pPage, 2 * m_nBytes);
#endif
  }
  CGuardedPage(const CGuardedPage&) = delete;
  CGuardedPage& operator=(const CGuardedPage&) = delete;

  bool Ready() const { return m_bReady; }

  // Stores `text`, its NUL and `room` units of room so that the room ends
  // `unitsAfter` units before the end of the page, and returns the stored
  // text. The units around the storage are stop units; under
  // AddressSanitizer every byte of the page outside the storage is poisoned.
  const char16_t* Store(std::u16string_view text, size_t unitsAfter = 0, size_t room = UNIT_SEARCH_SLACK) {
    Unpoison();
    const size_t units = text.size() + 1 + room;
    char16_t* const page = reinterpret_cast<char16_t*>(m_pPage);
    const size_t pageUnits = m_nBytes / sizeof(char16_t);
    if (units + unitsAfter + MARGIN > pageUnits) return nullptr;
    char16_t* const stored = page + pageUnits - unitsAfter - units;
    for (char16_t* unit = stored - MARGIN; unit != page + pageUnits; ++unit) *unit = STOPS[(unit - page) % std::size(STOPS)];
    std::copy(text.begin(), text.end(), stored);
    stored[text.size()] = 0;
    m_pAfter = reinterpret_cast<char*>(stored + units);
    m_nBefore = static_cast<size_t>(reinterpret_cast<char*>(stored) - m_pPage);
#if defined(QV_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(m_pPage, m_nBefore);
    ASAN_POISON_MEMORY_REGION(m_pAfter, static_cast<size_t>(m_pPage + m_nBytes - m_pAfter));
#endif
    return stored;
  }

private:
  static constexpr char16_t STOPS[] = {u'<', u'>', u'=', u'"', u'\'', u'/', u' '};
  // Stop units written before the storage: more than any load could reach back.
  static constexpr size_t MARGIN = 64;

  void Unpoison() {
#if defined(QV_ADDRESS_SANITIZER)
    if (m_pAfter != nullptr) ASAN_UNPOISON_MEMORY_REGION(m_pPage, m_nBytes);
#endif
    m_pAfter = nullptr;
  }

  char* m_pPage = nullptr;
  size_t m_nBytes = 0;
  char* m_pAfter = nullptr; // the end of the storage last handed out
  size_t m_nBefore = 0;     // bytes of the page before that storage
  bool m_bReady = false;
};
