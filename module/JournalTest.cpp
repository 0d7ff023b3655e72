/*
 * Exercises the entry encoding on its own, then the journal against real files in a temporary
 * folder. Each fixture test builds rows with MakeRow, appends them, reads them back through the
 * cursor and discards up to a position, then compares what the journal reports with what the
 * folder holds. A restart is played by constructing a second CJournal on the same folder once the
 * first is gone.
 */
#include "module/Journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Widens byte by byte, which is right for ASCII only.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A row whose texts all derive from `id`, details of `detailUnits` units.
SpooledRow MakeRow(const std::string& id, size_t detailUnits = 40) {
  SpooledRow row;
  row.Id = U16(id);
  row.MachineID = u"machine-" + U16(id);
  row.MachineGroupID = u"group";
  row.MachineIP = u"10.0.0.1";
  // 10 * 2^24 + 1, the address above with its first part in the highest byte.
  row.IntIP = 167772161;
  row.UserId = u"\u7528\u6237";
  // The empty text, the non-ASCII one above and the negative number below are there to cover the
  // encoding's edge cases.
  row.UserGroupId = u"";
  row.ModProject = -7;
  row.ModType = 2;
  // The last character takes two UTF-16 units, so the details are detailUnits + 2 units long.
  row.ModDetails = std::u16string(detailUnits, u'x') + u"\U0001F600";
  row.LogGrade = 3;
  row.AddTime = u"2026-12-24 08:00:00";
  return row;
}

bool SameRow(const SpooledRow& a, const SpooledRow& b) {
  return a.Id == b.Id && a.MachineID == b.MachineID && a.MachineGroupID == b.MachineGroupID &&
         a.MachineIP == b.MachineIP && a.IntIP == b.IntIP && a.UserId == b.UserId && a.UserGroupId == b.UserGroupId &&
         a.ModProject == b.ModProject && a.ModType == b.ModType && a.ModDetails == b.ModDetails &&
         a.LogGrade == b.LogGrade && a.AddTime == b.AddTime;
}

TEST(JournalEntry, DecodesWhatWasEncodedAndRefusesEveryCutOrDamage) {
  const SpooledRow row = MakeRow("id-1");
  std::string entry;
  EncodeEntry(row.View(), entry);
  SpooledRow decoded;
  ASSERT_EQ(DecodeEntry(entry.data(), entry.size(), &decoded), entry.size());
  EXPECT_TRUE(SameRow(decoded, row));

  // Cuts below 12 bytes lack a whole header; longer ones have a valid header that announces more
  // payload than is there.
  for (size_t cut = 0; cut < entry.size(); ++cut) {
    EXPECT_FALSE(DecodeEntry(entry.data(), cut, nullptr).has_value()) << "cut at " << cut;
  }
  // One bit is flipped in each byte in turn, so the magic, the size, the checksum and the payload
  // are all hit. The payload here is 232 bytes; flipping its lowest size byte announces 248, more
  // than is available.
  for (size_t flipped = 0; flipped < entry.size(); ++flipped) {
    std::string damaged = entry;
    damaged[flipped] = static_cast<char>(damaged[flipped] ^ 0x10);
    EXPECT_FALSE(DecodeEntry(damaged.data(), damaged.size(), &decoded).has_value()) << "byte " << flipped;
  }
}

// Gives each test a folder path of its own. The folder itself is not created here, so a journal
// starts without one.
class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart; the removal below clears what an
    // earlier run with the same id may have left.
    m_folder = std::filesystem::temp_directory_path() /
               ("quarvelin-journal-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Reads from the journal's cursor and leaves it at the end, so a second call returns only
  // entries appended since.
  static std::vector<std::u16string> ReadAll(CJournal& journal) {
    std::vector<std::u16string> ids;
    SpooledRow row;
    while (journal.ReadNext(row)) ids.push_back(row.Id);
    return ids;
  }

  std::filesystem::path m_folder;
};

// Writers append while the reader reads and discards behind them, as the
// replay thread does: files fill, close and go away under both.
TEST_F(JournalTest, ConcurrentAppendsAreAllReadBackWholeWhileTheReaderDiscards) {
  constexpr int kThreads = 8;
  constexpr int kRowsEach = 200;
  constexpr size_t kRows = kThreads * kRowsEach;
  // The largest entry is 766 bytes, so all 1600 take under 1.3 MB even if nothing is discarded.
  // The limit is therefore never reached and every append must be Stored.
  CJournal journal(m_folder, 2u << 20); // files of 256 KiB
  // Touched by the reader thread alone until it is joined, so it needs no lock.
  std::set<std::u16string> seen;
  std::thread reader([&] {
    SpooledRow row;
    while (seen.size() < kRows) {
      if (!journal.ReadNext(row)) {
        journal.WaitForAppend(std::chrono::milliseconds(10));
        continue;
      }
      const std::string id(row.Id.begin(), row.Id.end());
      // The number after the dash sets the details' length: "3-17" was written with 117, so the
      // whole row can be rebuilt and compared.
      const int i = std::stoi(id.substr(id.find('-') + 1));
      EXPECT_TRUE(SameRow(row, MakeRow(id, 100 + i))) << id;
      // A row delivered twice fails here and does not count towards the end of the loop.
      EXPECT_TRUE(seen.insert(row.Id).second) << id;
      if (seen.size() % 100 == 0) {
        EXPECT_TRUE(journal.Discard(journal.Cursor()));
      }
    }
    // By now every row has been read, so the file being written is stored to its end and goes too;
    // hence the 0 bytes expected below.
    EXPECT_TRUE(journal.Discard(journal.Cursor()));
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&journal, t] {
      for (int i = 0; i < kRowsEach; ++i) {
        const SpooledRow row = MakeRow(std::to_string(t) + "-" + std::to_string(i), 100 + i);
        EXPECT_EQ(journal.Append(row.View()), CJournal::AppendResult::Stored);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  reader.join();
  EXPECT_EQ(seen.size(), kRows);
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  EXPECT_EQ(journal.BytesOnDisk(), 0u);
}

TEST_F(JournalTest, CountsWhatWaitsFromAnyProcess) {
  CJournal journal(m_folder, 64u << 20);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(journal.Append(MakeRow(std::to_string(i)).View()), CJournal::AppendResult::Stored);
  }
  // Takes only the folder, so it sees what another process would see while the journal is still
  // open.
  EXPECT_EQ(CountWaitingEntries(m_folder), 50u);
  SpooledRow row;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(journal.ReadNext(row));
  // Reading alone does not change the count; recording the position does, leaving 50 - 20 = 30.
  ASSERT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(CountWaitingEntries(m_folder), 30u);
  EXPECT_GT(WaitingBytes(m_folder), 0u);
  while (journal.ReadNext(row)) {
  }
  ASSERT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  EXPECT_EQ(WaitingBytes(m_folder), 0u);
}

// What was discarded stays discarded for the next process; what was not is
// read again; files wholly before the position go away.
TEST_F(JournalTest, DiscardedEntriesAreGoneForTheNextProcessAndTheRestIsReadAgain) {
  constexpr uint64_t kLimit = 4u << 20; // files of 512 KiB
  {
    CJournal journal(m_folder, kLimit);
    // An entry here is about 4160 bytes, so a file takes about 126 rows. After 300 rows the cursor
    // is in the third file, and the first can be removed.
    for (int i = 0; i < 400; ++i) {
      ASSERT_EQ(journal.Append(MakeRow(std::to_string(i), 2000).View()), CJournal::AppendResult::Stored);
    }
    SpooledRow row;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(journal.ReadNext(row));
    const JournalPosition stored = journal.Cursor();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(journal.ReadNext(row)); // read, never stored
    const uint64_t before = journal.BytesOnDisk();
    // Discards to the position saved before the last 50 reads, so those rows still wait: 400 - 300
    // = 100.
    ASSERT_TRUE(journal.Discard(stored));
    EXPECT_LT(journal.BytesOnDisk(), before);
    EXPECT_GT(stored.file, 1u);
    EXPECT_FALSE(std::filesystem::exists(JournalFileName(m_folder, 1)));
  }
  EXPECT_EQ(CountWaitingEntries(m_folder), 100u);
  CJournal next(m_folder, kLimit);
  const std::vector<std::u16string> ids = ReadAll(next);
  ASSERT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.front(), u"300");
  EXPECT_EQ(ids.back(), u"399");
  // The next process writes after everything there, in a file of its own.
  ASSERT_EQ(next.Append(MakeRow("new").View()), CJournal::AppendResult::Stored);
  // The cursor already stands behind row 399, so only the new row comes back.
  EXPECT_EQ(ReadAll(next), std::vector<std::u16string>{u"new"});
}

// A process that died while writing leaves a torn entry at the end of its
// file: the entries before it are read, the torn one is skipped, and the
// next process's entries follow.
TEST_F(JournalTest, ATornEndIsSkippedAndTheNextFileIsRead) {
  {
    CJournal journal(m_folder, 64u << 20);
    for (const char* id : {"a", "b", "c"}) {
      ASSERT_EQ(journal.Append(MakeRow(id).View()), CJournal::AppendResult::Stored);
    }
  }
  const std::filesystem::path first = JournalFileName(m_folder, 1);
  std::string entry;
  EncodeEntry(MakeRow("torn").View(), entry);
  {
    // The first journal is destroyed by now, so this append lands right behind its last entry.
    std::ofstream file(first, std::ios::binary | std::ios::app);
    // Half of the entry holds the whole header but only part of the payload, so the size check
    // refuses it.
    file.write(entry.data(), static_cast<std::streamsize>(entry.size() / 2));
  }
  EXPECT_EQ(CountWaitingEntries(m_folder), 3u);
  CJournal journal(m_folder, 64u << 20);
  ASSERT_EQ(journal.Append(MakeRow("d").View()), CJournal::AppendResult::Stored);
  EXPECT_EQ(ReadAll(journal), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(CountWaitingEntries(m_folder), 4u);
  ASSERT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(WaitingBytes(m_folder), 0u); // the torn file went with the rest
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST_F(JournalTest, RefusesRowsPastItsLimitAndTakesThemAgainOnceSpaceIsFreed) {
  std::string entry;
  EncodeEntry(MakeRow("0", 1000).View(), entry);
  const uint64_t limit = 64u << 10; // one file
  CJournal journal(m_folder, limit);
  // An entry of 2152 bytes gives 65536 / 2152 = 30 rows. Two-digit ids add 4 bytes each, for 64640
  // bytes in all; the 896 left cannot hold another row.
  const uint64_t fit = limit / entry.size();
  for (uint64_t i = 0; i < fit; ++i) {
    ASSERT_EQ(journal.Append(MakeRow(std::to_string(i), 1000).View()), CJournal::AppendResult::Stored) << i;
  }
  EXPECT_EQ(journal.Append(MakeRow("over", 1000).View()), CJournal::AppendResult::Full);
  EXPECT_LE(journal.BytesOnDisk(), limit);

  // Everything read and stored: the space comes back.
  SpooledRow row;
  while (journal.ReadNext(row)) {
  }
  ASSERT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(journal.BytesOnDisk(), 0u);
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  EXPECT_EQ(journal.Append(MakeRow("over", 1000).View()), CJournal::AppendResult::Stored);
  // Only one "over" comes back: the refused attempt left nothing behind.
  EXPECT_EQ(ReadAll(journal), std::vector<std::u16string>{u"over"});
}

TEST_F(JournalTest, AFolderThatCannotBeMadeFailsEveryAppend) {
  std::filesystem::create_directories(m_folder);
  { std::ofstream(m_folder / "file") << "x"; }
  // A regular file stands where a parent folder would have to be, so the folder cannot be created.
  // Construction still succeeds; the failure shows in Append, and ReadNext finds nothing.
  CJournal journal(m_folder / "file" / "spool", 1u << 20);
  EXPECT_EQ(journal.Append(MakeRow("a").View()), CJournal::AppendResult::Failed);
  SpooledRow row;
  EXPECT_FALSE(journal.ReadNext(row));
}

} // namespace
