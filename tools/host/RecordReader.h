// Reads records from one input: a JSON Lines file ("-" is standard input) with
// one record object per line, or in binary mode a file holding one raw body.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/host/RecordBody.h"

// An input the host cannot use. what() names the file and, for JSON Lines,
// the line: "samples/a.jsonl:3: field "UserId": ...".
class CInputError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CRecordReader {
public:
  // Throws CInputError when the file cannot be opened or is a folder.
  CRecordReader(const std::string& path, bool bBinary);

  // Stores the next record in `body`; false at the end of the input. Blank
  // lines are skipped. Throws CInputError for an unusable record and for a
  // read error.
  bool Next(CRecordBody& body);

  // The input's name in messages; "<stdin>" for "-".
  const std::string& Name() const { return m_strName; }

private:
  bool ReadNext(CRecordBody& body);

  std::string m_strName;
  std::ifstream m_file;
  std::istream* m_pStream;
  bool m_bBinary;
  bool m_bDone = false;
  uint64_t m_nLine = 0;
  std::string m_strLine;
};
