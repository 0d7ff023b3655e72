// A parameter value of a command, ready for binding. Internal to the client layer.
#pragma once

#include <cstdint>
#include <string>

struct BoundValue {
  enum class Kind { Unset, Text, Int32, UInt32 };
  Kind kind = Kind::Unset;
  std::string text; // UTF-8
  int32_t int32 = 0;
  uint32_t uint32 = 0;
};
