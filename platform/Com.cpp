/*
 * Supplies do-nothing COM initialisation and builds GUIDs from the kernel's random bytes.
 */
#include "platform/Com.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

int32_t CoInitialize(void*) { return 0; }

void CoUninitialize() {}

int32_t CoCreateGuid(GUID* guid) {
  if (!guid) return -1;
  // Built in a local, so a failure part-way leaves *guid untouched.
  GUID made;
  auto* const bytes = reinterpret_cast<unsigned char*>(&made);
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal.
  while (filled < sizeof made) {
    const ssize_t got = getrandom(bytes + filled, sizeof made - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    filled += static_cast<size_t>(got);
  }
  // For example, 0xABCD becomes 0x4BCD.
  made.Data3 = static_cast<uint16_t>((made.Data3 & 0x0FFF) | 0x4000); // version 4
  made.Data4[0] = static_cast<uint8_t>((made.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
  *guid = made;
  return 0;
}

} // namespace platform
