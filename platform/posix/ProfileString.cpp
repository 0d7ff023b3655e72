/*
 * Answers profile lookups with the library's own portable reader, passing the arguments and its
 * result through unchanged.
 */
#include "platform/ProfileReader.h"

namespace platform {

uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                 char16_t* out, uint32_t capacity, const char16_t* path) {
  return ReadProfileStringPortably(section, key, fallback, out, capacity, path);
}

} // namespace platform
