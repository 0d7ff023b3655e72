#include "platform/ProfileReader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Utf.h"

namespace platform {
namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds A to Z only, 'A' (65) to 'a' (97). Other letters, accented ones included, must match
// exactly.
char16_t FoldAscii(char16_t unit) { return (unit >= u'A' && unit <= u'Z') ? unit + 32 : unit; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Nothing for a file that cannot be read, a folder included: the standard
// library opens a folder and then throws from the first read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return bytes;
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

std::optional<std::u16string> ReadFileText(const char16_t* path) {
  const std::optional<std::string> read = ReadFileBytes(std::filesystem::path(std::u16string_view(path)));
  if (!read) return std::nullopt;
  const std::string& bytes = *read;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
  }
  std::string_view utf8(bytes);
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return Utf8ToUtf16(utf8);
}

// Calls visit(section, key, rawValue) for every key line of the text, in file
// order, and visit(section, {}, {}) for every section line; stops when visit
// returns true. Names are trimmed; the value is trimmed, its quotes kept.
template <typename Visit>
void WalkEntries(std::u16string_view text, Visit visit) {
  // Stays empty until the first section line, so earlier keys are reported under an empty name.
  std::u16string_view section;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    // Either character ends a line, so "\r\n" yields an extra empty line that is skipped below.
    // For the last line lineEnd is the text's size, and lineStart moves one past it, which ends
    // the loop.
    size_t lineEnd = text.find_first_of(u"\r\n", lineStart);
    if (lineEnd == std::u16string_view::npos) lineEnd = text.size();
    const std::u16string_view line = Trim(text.substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      // A line without its closing bracket opens no section: the keys after
      // it stay in the section before, as the system's reader has it.
      const size_t close = line.find(u']');
      if (close == std::u16string_view::npos) continue;
      // In "[ SqlConn ]" the bracket is at index 10, so 9 units are taken and trimmed to
      // "SqlConn". Whatever follows the bracket is ignored.
      section = Trim(line.substr(1, close - 1));
      if (visit(section, std::u16string_view(), std::u16string_view())) return;
      continue;
    }
    // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c".
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    if (visit(section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)))) return;
  }
}

// The value of key in section, or nothing.
std::optional<std::u16string> FindValue(std::u16string_view text, std::u16string_view section, std::u16string_view key) {
  std::optional<std::u16string> found;
  // Only the first section of the name is searched; a later one of the same
  // name is not read, as the system's reader has it.
  bool inSection = false;
  bool sectionSeen = false;
  WalkEntries(text, [&](std::u16string_view entrySection, std::u16string_view entryKey, std::u16string_view value) {
    if (entryKey.empty()) {
      // The next section line ends the wanted section, so the walk stops there without a result.
      if (inSection) return true;
      inSection = !sectionSeen && EqualsIgnoringCase(entrySection, section);
      sectionSeen = sectionSeen || inSection;
      return false;
    }
    if (!inSection || !EqualsIgnoringCase(entryKey, key)) return false;
    // The size check keeps a lone quote as it is, since it would match itself as both ends. One
    // pair goes, and blanks inside it stay: "  x  " in quotes keeps its spaces.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    found = std::u16string(value);
    return true;
  });
  return found;
}

// Cuts to what fits beside the NUL: "abcdefgh" with capacity 4 gives "abc" and returns 3. Testing
// for capacity 0 first keeps capacity - 1 from wrapping around.
uint32_t CopyCut(std::u16string_view value, char16_t* out, uint32_t capacity) {
  if (!out || capacity == 0) return 0;
  const size_t count = value.size() < capacity - 1 ? value.size() : capacity - 1;
  value.copy(out, count);
  out[count] = 0;
  return static_cast<uint32_t>(count);
}

} // namespace

// Reports repeated sections and keys each time they occur, unlike the lookup, which stops at the
// first.
std::vector<ProfileKey> ListProfileKeys(const char16_t* path) {
  std::vector<ProfileKey> keys;
  const std::optional<std::u16string> text = path && *path ? ReadFileText(path) : std::nullopt;
  if (!text) return keys;
  WalkEntries(*text, [&](std::u16string_view section, std::u16string_view key, std::u16string_view) {
    keys.push_back({std::u16string(section), std::u16string(key)});
    return false;
  });
  return keys;
}

ProfileFileState GetProfileFileState(const char16_t* path) {
  if (!path || !*path) return ProfileFileState::Missing;
  const std::filesystem::path file(std::u16string_view{path});
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return ProfileFileState::Missing;
  if (error || std::filesystem::is_directory(status)) return ProfileFileState::Unreadable;
  const std::ifstream stream(file, std::ios::binary);
  return stream ? ProfileFileState::Readable : ProfileFileState::Unreadable;
}

uint32_t ReadProfileStringPortably(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                   char16_t* out, uint32_t capacity, const char16_t* path) {
  const std::u16string_view fallbackText = fallback ? std::u16string_view(fallback) : std::u16string_view();
  if (!section || !key || !path || !*path) return CopyCut(fallbackText, out, capacity);
  const std::optional<std::u16string> text = ReadFileText(path);
  if (!text) return CopyCut(fallbackText, out, capacity);
  const std::optional<std::u16string> value = FindValue(*text, section, key);
  // A key that is present but empty yields the empty value; the fallback is for a missing one.
  return CopyCut(value ? std::u16string_view(*value) : fallbackText, out, capacity);
}

} // namespace platform
