// The spool's texts on the debugger output channel. The row writer's own
// texts for a failed connect or insert come first and stay as they are, then
// the failure's reason (FailureReason.h); one of these follows to say what
// became of the row. Every spool text starts with "SecLog011103 sp".
#pragma once

#include <string_view>

// The row is in the journal and will be stored when the database answers.
inline constexpr std::u16string_view SPOOLED_TEXT = u"SecLog011103 spooled: stored once the database answers";
// The row is dropped: the journal reached its bound.
inline constexpr std::u16string_view SPOOL_FULL_TEXT = u"SecLog011103 spool full: row dropped";
// The row is dropped: the journal's folder or file could not be written.
inline constexpr std::u16string_view SPOOL_FAILED_TEXT = u"SecLog011103 spool not writable: row dropped";
// Once, when the module opens the spool and cannot use it: this text, the
// folder, ": ", the reason, then SPOOL_UNUSABLE_END. The module then works as
// without the spool.
inline constexpr std::u16string_view SPOOL_UNUSABLE_TEXT = u"SecLog011103 spool unusable: ";
inline constexpr std::u16string_view SPOOL_UNUSABLE_END = u"; rows the database cannot take are lost";
// A spooled row the database refused for its content, dropped; its statement's
// rendering follows.
inline constexpr std::u16string_view REPLAY_REFUSED_TEXT = u"SecLog011103 spool: row refused by the database, dropped";
// After each stored batch of spooled rows: this text, then the count of rows
// the replay inserted, in decimal.
inline constexpr std::u16string_view REPLAYED_TEXT = u"SecLog011103 spool: rows stored: ";
// After a batch in which rows met their own Id in the table (committed
// before, their answer lost): this text, then their count.
inline constexpr std::u16string_view REPLAY_HELD_TEXT = u"SecLog011103 spool: rows already in the table: ";
// For each damaged region of a journal file, once: this text, the count of
// entries lost in it, then " in <file> at offset <n>, <n> bytes; the file is
// kept in <folder>".
inline constexpr std::u16string_view DAMAGED_TEXT = u"SecLog011103 spool: damaged entries skipped: ";
// For the torn end of a file, once: this text, the count of bytes, then
// " bytes in <file> at offset <n>". The entry there was being written when
// its process stopped; its row was never reported as kept.
inline constexpr std::u16string_view TORN_END_TEXT = u"SecLog011103 spool: torn end skipped: ";
// Once per run of failures: the checkpoint could not be written, so stored
// rows stay in the journal and their space is not freed; a next load stores
// them again, as rows already in the table.
inline constexpr std::u16string_view CHECKPOINT_FAILED_TEXT =
    u"SecLog011103 spool: the checkpoint cannot be written: stored rows stay in the journal";
