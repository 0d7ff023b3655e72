// Report entries written with the engine's own operations: the report is
// parsed into a scratch document, the entry is added as its last top-level
// element with its attributes in order, and the scratch text becomes the
// report. AddElement appends after all existing text, so the old report stands
// unchanged in front of the new entry, whatever it holds.
#include "xml/ParseReport.h"
#include "xml/XmlDocument.h"

namespace {

template <class String>
void AddEntry(String& report, const char16_t* name, const char16_t* text, ReportTextAttribute textAttribute,
              int32_t offset, int32_t offset2) {
  // Before anything is built: a full report costs its callers nothing, however
  // many entries a hostile text makes them drop.
  if (ReportIsFull(report)) return;

  // Once the report holds two entries, this parse records "root_has_sibling"
  // in the scratch document's own report, which goes with it.
  CXmlDocument scratch(report.c_str());
  // The new entry is the current element from here on.
  scratch.AddElement(name);
  if (text != nullptr) scratch.SetAttribute(textAttribute == ReportTextAttribute::Type ? u"type" : u"tagname", text);
  if (offset != -1) scratch.SetIntAttribute(u"offset", offset);
  if (offset2 != -1) scratch.SetIntAttribute(u"offset2", offset2);
  report.assign(scratch.Text());
}

} // namespace

void AddReportEntry(BlockString& report, const char16_t* name, const char16_t* text,
                    ReportTextAttribute textAttribute, int32_t offset, int32_t offset2) {
  AddEntry(report, name, text, textAttribute, offset, offset2);
}

void AddReportEntry(std::u16string& report, const char16_t* name, const char16_t* text,
                    ReportTextAttribute textAttribute, int32_t offset, int32_t offset2) {
  AddEntry(report, name, text, textAttribute, offset, offset2);
}
