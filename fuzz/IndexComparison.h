// Comparing the element indexes of two documents, for the fuzz targets: an
// index kept up to date by edits must be the one a fresh parse of the same
// text builds, and a parse must not depend on what the document held before.
#pragma once

#include <string>

class CXmlDocument;

// The first difference between the indexes of `first` and `second`: the
// number of records in use, then every field of every record in use, record 0
// included. The capacity is not compared (a document keeps a larger one from an
// earlier text). Empty when the indexes are the same.
std::string CompareIndexes(const CXmlDocument& first, const CXmlDocument& second);
