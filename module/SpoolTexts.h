// The spool's texts on the debugger output channel. The row writer's own
// texts for a failed connect or insert come first and stay as they are, then
// the failure's reason (FailureReason.h); one of these follows to say what
// became of the row.
#pragma once

#include <string_view>

// The row is in the journal and will be stored when the database answers.
inline constexpr std::u16string_view kSpooledText = u"SecLog011103 spooled: stored once the database answers";
// The row is dropped: the journal reached its bound.
inline constexpr std::u16string_view kSpoolFullText = u"SecLog011103 spool full: row dropped";
// The row is dropped: the journal's folder or file could not be written.
inline constexpr std::u16string_view kSpoolFailedText = u"SecLog011103 spool not writable: row dropped";
// A spooled row the database refused for its content, dropped; its statement's
// rendering follows.
inline constexpr std::u16string_view kReplayRefusedText = u"SecLog011103 spool: row refused by the database, dropped";
// After each stored batch of spooled rows: this text, then the count in decimal.
inline constexpr std::u16string_view kReplayedText = u"SecLog011103 spool: rows stored: ";
