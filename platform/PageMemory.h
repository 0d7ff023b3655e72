// Memory taken from the system's page allocator and given back to it at once,
// for blocks too large to be left to the C heap: freed, such a block leaves
// the process, instead of staying in the address space of whichever thread's
// heap arena freed it.
//
// A block is whole pages, aligned to a page (4 KiB or a multiple) and zero
// filled when taken here (a caller that keeps freed blocks for reuse, as the
// XML engine's reserve does, does not keep that promise); a request of `bytes` holds round-up(bytes, page) bytes of the
// address space (on Windows the reservation is rounded to 64 KiB). Each call
// is a system call, so this is for blocks of a few hundred KiB and more.
#pragma once

#include <cstddef>

#include "platform/Export.h"

namespace platform {

// A block of at least `bytes`. Throws std::bad_alloc for 0 bytes and when
// the system gives none.
QV_PLATFORM_API void* TakePages(size_t bytes);
// Gives back `block` of `bytes`, as taken by TakePages(bytes); null does
// nothing.
QV_PLATFORM_API void GivePages(void* block, size_t bytes);

} // namespace platform
