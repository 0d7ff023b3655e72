// Reading a journal file entry by entry, past damage.
//
// An entry proves itself: its magic, a payload size within bounds and the
// payload's CRC-32 all agree. Where the bytes at a position are not such an
// entry, the scan looks for the next position where one starts and reports
// the bytes between as damaged, so that one damaged entry costs that entry
// and not the rest of its file. Bytes at the end of a file that hold no whole
// entry are a torn end when they are the start of one cut short (what a
// process that stopped while writing leaves behind) or zeros; otherwise they
// are damage too.
#pragma once

#include <cstdint>
#include <string>

#include "module/JournalEntry.h"
#include "platform/DurableFile.h"

struct ScanStep {
  enum class Kind {
    Entry,   // a whole entry of `bytes` at `offset` (decoded when asked)
    Damaged, // `bytes` at `offset` skipped; an entry follows them
    DamagedEnd, // `bytes` at `offset` skipped up to the limit
    TornEnd, // `bytes` at `offset` up to the limit: an entry cut short
    End,     // nothing more before the limit
  };
  Kind kind = Kind::End;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  // For damage: the entries that began in the skipped bytes, as far as their
  // headers survived; at least 1.
  uint64_t entries = 0;
};

// The step at `offset` of `file`, looking no further than `limit`. `buffer`
// is scratch space; `row` is filled for an entry when given.
ScanStep ScanAt(const platform::CDurableFile& file, uint64_t offset, uint64_t limit, std::string& buffer,
                SpooledRow* row);
