// CRC-32 (the polynomial of zlib and Ethernet), for telling a journal entry
// that was written whole from one that was torn or damaged.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t size);
