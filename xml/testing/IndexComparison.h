// Comparing the element indexes of two documents, for the tests and the fuzz
// targets: an index kept up to date by edits must be the one a fresh parse of
// the same text builds, a parse must not depend on what the document held
// before, and the accelerated parse must give what the rules give.
#pragma once

#include <string>
#include <string_view>

class CXmlDocument;

// The first difference between the indexes of `first` and `second`: the
// number of records in use, then every field of every record in use, record 0
// included. The capacity is not compared (a document keeps a larger one from an
// earlier text). Empty when the indexes are the same.
std::string CompareIndexes(const CXmlDocument& first, const CXmlDocument& second);

// Parses `text` (no NUL in it) by both layers and returns the first
// difference between them: the result, then the index record for record,
// then the report unit for unit. Empty when they agree.
std::string DifferenceFromRules(std::u16string_view text);
