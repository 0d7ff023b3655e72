/*
 * Turns one input into a series of record bodies, handed out one per call of Next. The constructor
 * picks the stream, standard input or an opened file; ReadNext then parses either the whole stream
 * as one body or one line at a time. Failures to open, read or parse leave as CInputError with the
 * input's name in front.
 */
#include "tools/host/RecordReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "tools/host/RecordJson.h"

CRecordReader::CRecordReader(const std::string& path, bool bBinary)
    : m_strName(path == "-" ? "<stdin>" : path), m_pStream(&std::cin), m_bBinary(bBinary) {
  if (path == "-") return;
  std::error_code error;
  // On Linux a stream can open a folder and fail only at the first read, so folders are turned
  // away here.
  if (std::filesystem::is_directory(path, error)) throw CInputError(path + ": is a folder, not a file of records");
  m_file.open(path, std::ios::in | std::ios::binary);
  if (!m_file) throw CInputError(path + ": cannot open: " + std::strerror(errno));
  m_pStream = &m_file;
}

bool CRecordReader::Next(CRecordBody& body) {
  // The standard library reports some read errors (a folder opened as a file)
  // by throwing, whatever the stream's exception mask says.
  try {
    return ReadNext(body);
  } catch (const std::ios_base::failure& error) {
    throw CInputError(m_strName + ": cannot read: " + error.what());
  }
}

bool CRecordReader::ReadNext(CRecordBody& body) {
  if (m_bDone) return false;
  if (m_bBinary) {
    // Set before the read, so a second call ends the input even if this body does not parse.
    m_bDone = true;
    const std::string bytes((std::istreambuf_iterator<char>(*m_pStream)), std::istreambuf_iterator<char>());
    if (m_pStream->bad()) throw CInputError(m_strName + ": read error");
    try {
      body = ParseRawBody(bytes);
    } catch (const CRecordError& error) {
      throw CInputError(m_strName + ": " + error.what());
    }
    return true;
  }
  while (std::getline(*m_pStream, m_strLine)) {
    // Blank lines count too, so the number in a message matches the one an editor shows.
    ++m_nLine;
    if (!m_strLine.empty() && m_strLine.back() == '\r') m_strLine.pop_back();
    if (m_strLine.find_first_not_of(" \t") == std::string::npos) continue;
    try {
      body = ParseRecordJson(m_strLine);
    } catch (const CRecordError& error) {
      throw CInputError(m_strName + ":" + std::to_string(m_nLine) + ": " + error.what());
    }
    return true;
  }
  if (m_pStream->bad()) throw CInputError(m_strName + ": read error after line " + std::to_string(m_nLine));
  m_bDone = true;
  return false;
}
