/*
 * Appends one diagnostic to the report as an empty XML element, the escaped text attribute first
 * and then the offsets.
 */
#include "xml/ParseReport.h"

#include "xml/TextEscaping.h"

namespace {

// Appends ` name="value"` with `value` in decimal, minus sign first.
void AppendNumberAttribute(std::u16string& report, const char16_t* name, int32_t value) {
  // Enough for the ten digits of 2147483648; the sign goes straight to the report.
  char16_t digits[11];
  int32_t count = 0;
  // Through the unsigned magnitude, so that INT32_MIN needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Stores the lowest digit first, so 120 is held as 0, 2, 1 and read back from the end. Zero
  // still yields one digit.
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  report.push_back(u' ');
  report.append(name);
  report.append(u"=\"");
  if (value < 0) report.push_back(u'-');
  while (count > 0) report.push_back(digits[--count]);
  report.push_back(u'"');
}

} // namespace

void AddReportEntry(std::u16string& report, const char16_t* name, const char16_t* text,
                    ReportTextAttribute textAttribute, int32_t offset, int32_t offset2) {
  // Tested once, before anything is written, so an entry is never cut short.
  if (ReportIsFull(report)) return;
  report.push_back(u'<');
  report.append(name);
  if (text != nullptr) {
    report.append(textAttribute == ReportTextAttribute::Type ? u" type=\"" : u" tagname=\"");
    report.append(EncodeMarkupText(text));
    report.push_back(u'"');
  }
  // Only -1 means absent; -2 would be written as "-2".
  if (offset != -1) AppendNumberAttribute(report, u"offset", offset);
  if (offset2 != -1) AppendNumberAttribute(report, u"offset2", offset2);
  report.append(u"/>");
}
