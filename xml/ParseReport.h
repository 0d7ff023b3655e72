// The parse report: a short text listing what a parse found wrong, written as
// a sequence of empty XML elements, one per diagnostic, with nothing before,
// between or after them:
//   <lone_end_tag tagname="b" offset="3"/><root_has_sibling/>
// The entry name says what was wrong; the attributes, in the order text
// attribute ("type" or "tagname"), "offset", "offset2", say where. Offsets
// count UTF-16 units from the start of the document text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/BlockAllocator.h"

// A report that has reached this many units takes no further entry. It bounds
// the work a hostile text can cause through entries, while a report of fewer
// units still takes a whole entry, so it may end longer than the limit by the
// length of its last entry.
inline constexpr size_t REPORT_SIZE_LIMIT = 1000;

// Whether `report` takes no further entry.
inline bool ReportIsFull(std::u16string_view report) { return report.size() >= REPORT_SIZE_LIMIT; }

// The name under which an entry's text value is written.
enum class ReportTextAttribute { Type, TagName };

// Appends the entry <name textAttribute="text" offset="offset" offset2="offset2"/>
// to `report`, leaving the old text in front of it unchanged. A null `text`
// and an offset of -1 leave that attribute out. `text` is escaped
// (EncodeMarkupText); `name` is written literally; offsets are written in
// decimal. Does nothing when `report` holds REPORT_SIZE_LIMIT units or more.
// `name` and `text` are NUL-terminated. The same for a document's report and
// for a token's diagnostics.
void AddReportEntry(BlockString& report, const char16_t* name, const char16_t* text,
                    ReportTextAttribute textAttribute, int32_t offset, int32_t offset2);
void AddReportEntry(std::u16string& report, const char16_t* name, const char16_t* text,
                    ReportTextAttribute textAttribute, int32_t offset, int32_t offset2);
