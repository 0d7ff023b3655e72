#include "tools/host/RecordJson.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Utf.h"
#include "tools/host/RecordFields.h"

namespace {

constexpr size_t FIELD_COUNT = std::size(RECORD_FIELDS);

std::string Describe(const nlohmann::json& value) {
  // Must precede is_number(), which is true for fractions as well.
  if (value.is_number_float()) return "a fractional number";
  if (value.is_number()) return "an integer";
  if (value.is_string()) return "a text";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  return "an object";
}

int32_t ReadInteger(const RecordField& field, const nlohmann::json& value) {
  const std::string name(field.name);
  if (!value.is_number_integer()) throw CRecordError(name, "expected an integer, found " + Describe(value));
  constexpr int64_t MIN_VALUE = std::numeric_limits<int32_t>::min();
  constexpr int64_t MAX_VALUE = std::numeric_limits<int32_t>::max();
  if (value.is_number_unsigned() ? value.get<uint64_t>() > static_cast<uint64_t>(MAX_VALUE)
                                 : value.get<int64_t>() < MIN_VALUE || value.get<int64_t>() > MAX_VALUE) {
    throw CRecordError(name, "integer " + value.dump() + " is outside the 32-bit signed range");
  }
  return static_cast<int32_t>(value.get<int64_t>());
}

std::u16string ReadText(const RecordField& field, const nlohmann::json& value) {
  const std::string name(field.name);
  if (!value.is_string()) throw CRecordError(name, "expected a text, found " + Describe(value));
  std::u16string text = platform::Utf8ToUtf16(value.get_ref<const std::string&>());
  if (text.find(u'\0') != std::u16string::npos) throw CRecordError(name, "text holds a NUL character");
  // Length is counted after conversion to UTF-16, and >= reserves one unit for the terminating
  // zero: a slot of 32 takes 31.
  if (field.kind == FieldKind::Text && text.size() >= field.width) {
    throw CRecordError(name, "text of " + std::to_string(text.size()) + " UTF-16 units does not fit its slot of " +
                                 std::to_string(field.width) + " (at most " + std::to_string(field.width - 1) + ")");
  }
  return text;
}

// nlohmann's messages start with "[json.exception.parse_error.101] parse
// error at line 1, column 2: "; a record is one line, whose number the reader
// gives, so only the column and the rest stay.
std::string ParseMessage(const nlohmann::json::exception& error) {
  std::string message = error.what();
  const size_t end = message.find("] ");
  if (end != std::string::npos) message.erase(0, end + 2);
  constexpr std::string_view WHERE = "parse error at line 1, ";
  if (message.starts_with(WHERE)) message.erase(0, WHERE.size());
  return message;
}

// The record's own keys (depth 1) as they are parsed, so that a field given
// twice is refused instead of the parser keeping the last value silently.
class CKeyWatch {
public:
  bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event != nlohmann::json::parse_event_t::key || depth != 1) return true;
    const std::string& name = parsed.get_ref<const std::string&>();
    if (std::find(m_keys.begin(), m_keys.end(), name) != m_keys.end()) throw CRecordError(name, "given twice");
    m_keys.push_back(name);
    return true;
  }

private:
  std::vector<std::string> m_keys; // a record has a dozen fields: a list beats a set
};

} // namespace

// The base class is initialized before the member, so the message is built before `field` is moved
// from.
CRecordError::CRecordError(std::string field, const std::string& message)
    : std::runtime_error(field.empty() ? message : "field \"" + field + "\": " + message),
      m_strField(std::move(field)) {}

CRecordBody ParseRecordJson(std::string_view line) {
  nlohmann::json document;
  try {
    CKeyWatch keyWatch;
    document = nlohmann::json::parse(line, std::ref(keyWatch));
  } catch (const nlohmann::json::parse_error& error) {
    throw CRecordError("", "not JSON: " + ParseMessage(error));
  }
  if (!document.is_object()) throw CRecordError("", "expected a JSON object, found " + Describe(document));

  std::array<int32_t, FIELD_COUNT> integers{};
  std::array<std::u16string, FIELD_COUNT> texts;
  for (const auto& [name, value] : document.items()) {
    const RecordField* field = FindRecordField(name);
    if (!field) throw CRecordError(name, "unknown field");
    const size_t index = static_cast<size_t>(field - RECORD_FIELDS);
    if (field->kind == FieldKind::Integer) {
      integers[index] = ReadInteger(*field, value);
    } else {
      texts[index] = ReadText(*field, value);
    }
  }

  const std::u16string& details = texts[FIELD_COUNT - 1];
  static_assert(RECORD_FIELDS[FIELD_COUNT - 1].kind == FieldKind::Details);
  CRecordBody body(CHANGE_LOG_FIXED_SIZE + (details.size() + 1) * sizeof(char16_t));
  for (size_t index = 0; index < FIELD_COUNT; ++index) {
    const RecordField& field = RECORD_FIELDS[index];
    unsigned char* place = body.Data() + field.offset;
    if (field.kind == FieldKind::Integer) {
      std::memcpy(place, &integers[index], sizeof(int32_t));
    } else {
      std::memcpy(place, texts[index].data(), texts[index].size() * sizeof(char16_t)); // zero follows
    }
  }
  return body;
}

CRecordBody ParseRawBody(std::string_view bytes) {
  if (bytes.size() < CHANGE_LOG_FIXED_SIZE + sizeof(char16_t)) {
    throw CRecordError("", "a body of " + std::to_string(bytes.size()) + " bytes is shorter than the " +
                               std::to_string(CHANGE_LOG_FIXED_SIZE) + "-byte record and a details terminator");
  }
  bool terminated = false;
  for (size_t offset = CHANGE_LOG_FIXED_SIZE; offset + sizeof(char16_t) <= bytes.size(); offset += sizeof(char16_t)) {
    if (bytes[offset] == 0 && bytes[offset + 1] == 0) {
      terminated = true;
      break;
    }
  }
  if (!terminated) throw CRecordError("ModDetails", "no terminating zero unit inside the body");
  CRecordBody body(bytes.size());
  std::memcpy(body.Data(), bytes.data(), bytes.size());
  return body;
}
