/*
 * Checks that a reader yields the records of a real file in order, then reports the end, and that
 * what goes wrong surfaces as an input error naming the file. Each test writes its input into a
 * folder of its own, opens a reader on it in JSON Lines or binary mode and calls Next until it
 * returns false or throws. The folder is made before each test and removed after it.
 */
#include "tools/host/RecordReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/FixedText.h"

namespace {

class RecordReaderFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests of this fixture do not share files
    // within a run.
    m_directory = std::filesystem::temp_directory_path() /
                  ("quarvelin-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_directory);
  }
  // Google Test also calls this after a failed ASSERT in the test body, so the folder does not
  // stay behind.
  void TearDown() override { std::filesystem::remove_all(m_directory); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (m_directory / name).string();
    // Binary mode keeps carriage returns and zero bytes as given. The temporary stream closes at
    // the end of this statement, so the content is on file before a reader opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path m_directory;
};

TEST_F(RecordReaderFile, SkipsBlankLinesAndCarriageReturns) {
  // Five lines: a record, an empty line, one of blanks only, and two records, the last without a
  // line end.
  const std::string path = Write("a.jsonl", "{\"LogGrade\":1}\r\n\n   \r\n{\"LogGrade\":2}\n{\"LogGrade\":3}");
  CRecordReader reader(path, false);
  CRecordBody body;
  std::vector<int32_t> grades;
  while (reader.Next(body)) grades.push_back(body.Record().LogGrade);
  EXPECT_EQ(grades, (std::vector<int32_t>{1, 2, 3}));
  // Asking again after the end must give false again.
  EXPECT_FALSE(reader.Next(body));
}

TEST_F(RecordReaderFile, AnUnusableRecordNamesFileLineAndField) {
  const std::string path = Write("b.jsonl", "{\"LogGrade\":1}\n\n{\"LogGrade\":2}\n{\"UserId\":\"x\",\"Colour\":1}\n");
  CRecordReader reader(path, false);
  CRecordBody body;
  ASSERT_TRUE(reader.Next(body));
  ASSERT_TRUE(reader.Next(body));
  try {
    reader.Next(body);
    FAIL() << "accepted an unknown field";
  } catch (const CInputError& error) {
    EXPECT_EQ(std::string(error.what()), path + ":4: field \"Colour\": unknown field");
  }
}

TEST_F(RecordReaderFile, BinaryModeReadsOneBodyPerFile) {
  std::string bytes(CHANGE_LOG_FIXED_SIZE, '\0');
  // LogGrade follows two 4-byte integers; setting its low byte gives 3 on a little-endian machine.
  bytes[8] = 3; // LogGrade
  bytes += std::string("<\0/\0\0\0", 6);
  CRecordReader reader(Write("c.bin", bytes), true);
  CRecordBody body;
  ASSERT_TRUE(reader.Next(body));
  EXPECT_EQ(body.Record().LogGrade, 3);
  EXPECT_EQ(body.Size(), bytes.size());
  EXPECT_FALSE(reader.Next(body));

  const std::string shortPath = Write("d.bin", std::string(100, '\0'));
  CRecordReader shortReader(shortPath, true);
  try {
    shortReader.Next(body);
    FAIL() << "accepted a body of 100 bytes";
  } catch (const CInputError& error) {
    // rfind with position 0 tests only the start of the message, so this checks for a prefix.
    EXPECT_EQ(std::string(error.what()).rfind(shortPath + ": ", 0), 0u) << error.what();
  }
}

TEST_F(RecordReaderFile, AMissingFileIsAnInputError) {
  const std::string path = (m_directory / "absent.jsonl").string();
  try {
    CRecordReader reader(path, false);
    FAIL() << "opened a missing file";
  } catch (const CInputError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
  }
}

// A folder, and a file that opens but cannot be read (reading /proc/self/mem at
// its start fails with an I/O error), in either mode: an input error naming
// the path, never an exception of the standard library.
TEST_F(RecordReaderFile, AFolderOrAnUnreadableFileIsAnInputError) {
  const std::string folder = m_directory.string();
  for (const std::string& path : {folder, std::string("/proc/self/mem")}) {
    for (const bool bBinary : {false, true}) {
      SCOPED_TRACE(path + (bBinary ? " binary" : " JSON Lines"));
      try {
        CRecordReader reader(path, bBinary);
        CRecordBody body;
        // The error may come from the constructor or from a later read; the loop reads on until
        // one of them throws.
        while (reader.Next(body)) {
        }
        FAIL() << "read through";
      } catch (const CInputError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
      }
    }
  }
}

} // namespace
