// Reading one key of an INI file: the system's GetPrivateProfileStringW on
// Windows, elsewhere a reader of this library's own with its semantics.
//
// The own reader's rules: section and key names compare case-insensitively
// (ASCII); only the first section of a name is read, and its first matching key
// wins; a line '[' without ']' opens no section; white space around names and values is
// trimmed; one pair of matching surrounding quotes (" or ') is removed from a
// value; lines whose first non-blank character is ';' are comments; there are no
// inline comments (a ';' inside a value belongs to it). Files in UTF-8 (with or
// without BOM) and UTF-16LE with BOM are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {

// Copies the value of `key` in `section` of the file `path` into `out` (capacity
// in UTF-16 units), or `fallback` (null means empty) when the file, the section or
// the key is missing. The result is cut to capacity - 1 units and always
// terminated when capacity > 0. Returns the number of units written before the NUL.
QV_PLATFORM_API uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                                 const char16_t* fallback, char16_t* out,
                                                 uint32_t capacity, const char16_t* path);

// The library's own reader, with the interface of GetPrivateProfileString. It
// is that function's form where the system has no profile reader, and is built
// on Windows too, so that it can be held against the system's.
QV_PLATFORM_API uint32_t ReadProfileStringPortably(const char16_t* section, const char16_t* key,
                                                   const char16_t* fallback, char16_t* out,
                                                   uint32_t capacity, const char16_t* path);

struct ProfileKey {
  std::u16string section; // as written, trimmed; empty for a key before the first section
  std::u16string key;     // as written, trimmed; empty for the line that opens the section
};

// Every section line and every key line of the file `path`, in file order, with
// the reader's rules for comments and white space; empty when the file cannot
// be read (the library's own reader on every system). For telling an operator about keys nothing reads.
QV_PLATFORM_API std::vector<ProfileKey> ListProfileKeys(const char16_t* path);

// What a reader of the file `path` meets. The profile reader gives its fallback
// in both cases that are not Readable; this tells an operator which one it was.
enum class ProfileFileState {
  Readable,
  Missing,    // no such file, or a folder on its path does not exist
  Unreadable, // it exists (or a folder on its path may not be searched), but may not be read
};
QV_PLATFORM_API ProfileFileState GetProfileFileState(const char16_t* path);

} // namespace platform
