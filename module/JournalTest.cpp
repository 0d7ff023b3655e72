/*
 * Runs the journal against real files in a temporary folder of each fixture test's own. Rows built
 * by MakeRow go in through Append, come back through ReadNext, and are given up by Discard at a
 * position taken from Cursor. Folder-level functions such as CountWaitingEntries and
 * InspectJournal then check the same state from outside the journal object. The crash and damage
 * tests close one CJournal, alter the bytes on disk and open another. An open journal holds its
 * folder's lock, so the inner scopes that end one journal before the next begins are part of the
 * tests.
 */
#include "module/Journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderLock.h"

namespace {

// Widens byte by byte without decoding, so it is right for ASCII and nothing else: a two-byte
// UTF-8 character would become two wrong units.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A row whose texts all derive from `id`, details of `detailUnits` units.
SpooledRow MakeRow(const std::string& id, size_t detailUnits = 40) {
  // The values are picked to strain the encoding: text outside ASCII, an empty string, a negative
  // number, and a last character that takes two UTF-16 units, so ModDetails holds `detailUnits` +
  // 2 units. Since the row depends on nothing but the arguments, a test can rebuild the expected
  // row from an id it has read.
  SpooledRow row;
  row.Id = U16(id);
  row.MachineID = u"machine-" + U16(id);
  row.MachineGroupID = u"group";
  row.MachineIP = u"10.0.0.1";
  // The same address as MachineIP, as a number: 10 * 2^24 + 1.
  row.IntIP = 167772161;
  row.UserId = u"\u7528\u6237";
  row.UserGroupId = u"";
  row.ModProject = -7;
  row.ModType = 2;
  row.ModDetails = std::u16string(detailUnits, u'x') + u"\U0001F600";
  row.LogGrade = 3;
  row.AddTime = u"2026-12-24 08:00:00";
  return row;
}

// Compares field by field, so a field added to SpooledRow has to be added here and in MakeRow too;
// otherwise its loss in a round trip goes unnoticed.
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

  // Every proper prefix is tried, the empty one included. With a null row DecodeEntry has nothing
  // to fill, so this covers the validation by itself.
  for (size_t cut = 0; cut < entry.size(); ++cut) {
    EXPECT_FALSE(DecodeEntry(entry.data(), cut, nullptr).has_value()) << "cut at " << cut;
  }
  // One bit is flipped in each byte in turn, so magic, size, checksum and payload are all hit. A
  // CRC-32 catches any single flipped bit in the payload; the header bytes have to be caught by
  // the magic, the size or the checksum no longer matching.
  for (size_t flipped = 0; flipped < entry.size(); ++flipped) {
    std::string damaged = entry;
    damaged[flipped] = static_cast<char>(damaged[flipped] ^ 0x10);
    EXPECT_FALSE(DecodeEntry(damaged.data(), damaged.size(), &decoded).has_value()) << "byte " << flipped;
  }
}

// Gives each test a folder path and clears it before and after. The folder itself is not created
// here: the journal makes it, and a test that needs it earlier creates it. Process id and test
// name in the path keep test processes running side by side apart.
class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("quarvelin-journal-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Reads from the journal's cursor until ReadNext has nothing more. It discards nothing, so the
  // entries still count as waiting, and a second call on the same journal returns just what was
  // appended since.
  static std::vector<std::u16string> ReadAll(CJournal& journal) {
    std::vector<std::u16string> ids;
    SpooledRow row;
    while (journal.ReadNext(row)) ids.push_back(row.Id);
    return ids;
  }

  // Appends rows "0" to "<count-1>" in a journal of its own, closed again.
  void WriteRows(int count, size_t detailUnits = 40) {
    // Destroyed on return, which frees the folder's lock for the journal the test opens next.
    CJournal journal(m_folder, 64u << 20);
    for (int i = 0; i < count; ++i) {
      // A failed ASSERT leaves this helper, not the test that called it.
      ASSERT_EQ(journal.Append(MakeRow(std::to_string(i), detailUnits).View()), CJournal::AppendResult::Stored);
    }
  }

  std::filesystem::path m_folder;
};

// A file that cannot be opened reads as an empty string. Binary mode matters because the results
// are compared byte for byte.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `last` is excluded: Ids(10, 30) gives "10" to "29".
std::vector<std::u16string> Ids(int first, int last) {
  std::vector<std::u16string> ids;
  for (int i = first; i < last; ++i) ids.push_back(U16(std::to_string(i)));
  return ids;
}

// Writers append while the reader reads and discards behind them, as the
// replay thread does: files fill, close and go away under both.
TEST_F(JournalTest, ConcurrentAppendsAreAllReadBackWholeWhileTheReaderDiscards) {
  constexpr int THREADS = 8;
  constexpr int ROWS_EACH = 200;
  constexpr size_t ROWS = THREADS * ROWS_EACH;
  CJournal journal(m_folder, 2u << 20); // files of 256 KiB
  // Needs no lock: the reader thread alone touches it until the join, and the main thread looks at
  // it after that.
  std::set<std::u16string> seen;
  std::thread reader([&] {
    SpooledRow row;
    while (seen.size() < ROWS) {
      // Nothing to read is not the end here, since writers may still be at work. The loop ends by
      // the count of distinct ids, 8 * 200 = 1600.
      if (!journal.ReadNext(row)) {
        journal.WaitForAppend(std::chrono::milliseconds(10));
        continue;
      }
      const std::string id(row.Id.begin(), row.Id.end());
      // For "3-57" this gives 57, and so details of 157 units, the length the writer used.
      // Rebuilding the row from its id lets the reader check every field without sharing data with
      // the writers.
      const int i = std::stoi(id.substr(id.find('-') + 1));
      EXPECT_TRUE(SameRow(row, MakeRow(id, 100 + i))) << id;
      EXPECT_TRUE(seen.insert(row.Id).second) << id;
      if (seen.size() % 100 == 0) {
        EXPECT_TRUE(journal.Discard(journal.Cursor()));
      }
    }
    // The loop already discarded at row 1600, a multiple of 100, so this repeats the same position
    // and expects success again.
    EXPECT_TRUE(journal.Discard(journal.Cursor()));
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < THREADS; ++t) {
    writers.emplace_back([&journal, t] {
      for (int i = 0; i < ROWS_EACH; ++i) {
        const SpooledRow row = MakeRow(std::to_string(t) + "-" + std::to_string(i), 100 + i);
        EXPECT_EQ(journal.Append(row.View()), CJournal::AppendResult::Stored);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  reader.join();
  EXPECT_EQ(seen.size(), ROWS);
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  EXPECT_EQ(journal.BytesOnDisk(), 0u);
}

TEST_F(JournalTest, CountsWhatWaitsFromAnyProcess) {
  CJournal journal(m_folder, 64u << 20);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(journal.Append(MakeRow(std::to_string(i)).View()), CJournal::AppendResult::Stored);
  }
  // Takes the folder alone and is called while `journal` is open, so counting must not need the
  // folder's lock.
  EXPECT_EQ(CountWaitingEntries(m_folder), 50u);
  SpooledRow row;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(journal.ReadNext(row));
  ASSERT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(CountWaitingEntries(m_folder), 30u);
  EXPECT_GT(WaitingBytes(m_folder), 0u);
  // Moves the cursor past the remaining 30 rows, so that the Discard below covers everything.
  while (journal.ReadNext(row)) {
  }
  ASSERT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  EXPECT_EQ(WaitingBytes(m_folder), 0u);
}

// What was discarded stays discarded for the next process; what was not is
// read again; files wholly before the position go away.
TEST_F(JournalTest, DiscardedEntriesAreGoneForTheNextProcessAndTheRestIsReadAgain) {
  constexpr uint64_t LIMIT = 4u << 20; // files of 512 KiB
  {
    CJournal journal(m_folder, LIMIT);
    // The rows are made long so that they spread over several files. Even at one byte a unit, the
    // first 300 exceed 600,000 bytes, more than the 524,288 of one file, which puts `stored`
    // beyond file 1.
    for (int i = 0; i < 400; ++i) {
      ASSERT_EQ(journal.Append(MakeRow(std::to_string(i), 2000).View()), CJournal::AppendResult::Stored);
    }
    SpooledRow row;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(journal.ReadNext(row));
    // Kept before reading on, so the later Discard gets a position behind the cursor. Rows 300 to
    // 349 are read but not discarded, and together with 350 to 399 they make the 100 that must
    // wait for the next process.
    const JournalPosition stored = journal.Cursor();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(journal.ReadNext(row)); // read, never stored
    const uint64_t before = journal.BytesOnDisk();
    ASSERT_TRUE(journal.Discard(stored));
    EXPECT_LT(journal.BytesOnDisk(), before);
    EXPECT_GT(stored.file, 1u);
    EXPECT_FALSE(std::filesystem::exists(JournalFileName(m_folder, 1)));
  }
  EXPECT_EQ(CountWaitingEntries(m_folder), 100u);
  CJournal next(m_folder, LIMIT);
  const std::vector<std::u16string> ids = ReadAll(next);
  ASSERT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.front(), u"300");
  EXPECT_EQ(ids.back(), u"399");
  // The next process writes after everything there, in a file of its own.
  ASSERT_EQ(next.Append(MakeRow("new").View()), CJournal::AppendResult::Stored);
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
    std::ofstream file(first, std::ios::binary | std::ios::app);
    // Half an entry keeps its beginning, so IsTornEnd finds either a cut header starting with the
    // magic or a payload size that runs past the end of the file.
    file.write(entry.data(), static_cast<std::streamsize>(entry.size() / 2));
  }
  EXPECT_EQ(CountWaitingEntries(m_folder), 3u);
  CJournal journal(m_folder, 64u << 20);
  ASSERT_EQ(journal.Append(MakeRow("d").View()), CJournal::AppendResult::Stored);
  EXPECT_EQ(ReadAll(journal), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  // Still four: reading alone gives nothing up.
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
  // Worked out from the entry of row "0". Two-digit ids are a unit longer in both Id and
  // MachineID, so the remainder of this division has to absorb them; keep that in mind when
  // changing the detail length.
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
  EXPECT_EQ(ReadAll(journal), std::vector<std::u16string>{u"over"});
}

// The folder has one owner: a second journal on it is refused at open, says
// who holds it, and changes nothing there; once the owner is gone it opens.
TEST_F(JournalTest, ASecondJournalOnTheFolderIsRefusedAndTouchesNothing) {
  // Held by pointer so that the owner can be destroyed, and its lock released, in the middle of
  // the test.
  auto owner = std::make_unique<CJournal>(m_folder, 64u << 20);
  ASSERT_TRUE(owner->Open()) << owner->Problem();
  ASSERT_EQ(owner->Append(MakeRow("a").View()), CJournal::AppendResult::Stored);
  const std::string before = ReadBytes(JournalFileName(m_folder, 1));

  CJournal second(m_folder, 64u << 20);
  EXPECT_FALSE(second.Open());
  // Both journals live in this process, so the holder named is the test itself: the lock must
  // refuse a second owner even within one process.
  EXPECT_NE(second.Problem().find("in use by process " + std::to_string(getpid())), std::string::npos)
      << second.Problem();
  EXPECT_TRUE(second.Holder().bHeld);
  EXPECT_EQ(second.Append(MakeRow("b").View()), CJournal::AppendResult::Failed);
  SpooledRow row;
  EXPECT_FALSE(second.ReadNext(row));
  EXPECT_FALSE(second.Discard({5, 0}));
  // The refused attempts must not have released the owner's lock.
  EXPECT_EQ(platform::QueryLockHolder(JournalLockName(m_folder)).nProcessId, getpid());

  ASSERT_EQ(owner->Append(MakeRow("c").View()), CJournal::AppendResult::Stored);
  EXPECT_EQ(ReadAll(*owner), (std::vector<std::u16string>{u"a", u"c"}));
  // The owner has appended "c" since, so just the part that existed before is compared.
  EXPECT_EQ(ReadBytes(JournalFileName(m_folder, 1)).substr(0, before.size()), before);
  owner.reset();
  EXPECT_FALSE(platform::QueryLockHolder(JournalLockName(m_folder)).bHeld);
  CJournal next(m_folder, 64u << 20);
  EXPECT_TRUE(next.Open()) << next.Problem();
  EXPECT_EQ(ReadAll(next), (std::vector<std::u16string>{u"a", u"c"}));
}

// Damage to a closed file costs the entries it touches and no other; every
// skipped region is reported once, and the file is kept aside, not removed.
TEST_F(JournalTest, DamageCostsOnlyTheEntriesItTouchesAndTheFileIsKeptAside) {
  constexpr int ROWS = 300;
  std::string entry;
  EncodeEntry(MakeRow("100").View(), entry);
  const size_t size = entry.size();
  std::string before; // the entries of rows 0 to 99
  for (int i = 0; i < 100; ++i) EncodeEntry(MakeRow(std::to_string(i)).View(), before);
  // The byte offset of row 100, which holds as long as entries lie back to back from the start of
  // file 1. The ASSERT on `bytes` in the loop checks this before any damage is done.
  const size_t entry100 = before.size();
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::vector<std::u16string> lost;
    // Not the number of ids lost: it follows the headers that survived, with a minimum of 1 for
    // damage.
    uint64_t damagedEntries; // reported
    bool bTornEnd;
  };
  // The counts follow ScanAt. A flipped payload byte leaves the magic at row 100, which counts as
  // 1. A broken magic leaves no header to count, and neither do two zeroed entries, so the minimum
  // of 1 is reported although the latter lose two rows. Cutting the last entry to 5 bytes leaves
  // the magic and one byte more, a torn end. An empty file ends at once with nothing to report.
  // The trailing garbage is neither zeros nor the start of an entry, so it is damage that costs no
  // row.
  const Case cases[] = {
      {"payload byte", [&](std::string& b) { b[entry100 + 40] ^= 0x01; }, {u"100"}, 1, false},
      {"magic byte", [&](std::string& b) { b[entry100] ^= 0x40; }, {u"100"}, 1, false},
      {"size field", [&](std::string& b) { b[entry100 + 5] ^= 0x7F; }, {u"100"}, 1, false},
      {"checksum", [&](std::string& b) { b[entry100 + 9] ^= 0x01; }, {u"100"}, 1, false},
      {"two entries zeroed", [&](std::string& b) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(entry100), 2 * size, '\0'); },
       {u"100", u"101"}, 1, false},
      {"last entry cut short", [&](std::string& b) { b.resize(b.size() - 7); }, {u"299"}, 0, true},
      {"last entry, its header cut", [&](std::string& b) { b.resize(b.size() - size + 5); }, {u"299"}, 0, true},
      {"file empty", [&](std::string& b) { b.clear(); }, Ids(0, ROWS), 0, false},
      {"garbage after the last entry", [&](std::string& b) { b += std::string(100, 'g'); }, {}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before leaves its checkpoint and perhaps a kept file; without a fresh folder the
    // rows would not start again in file 1.
    std::filesystem::remove_all(m_folder);
    WriteRows(ROWS);
    const std::filesystem::path file = JournalFileName(m_folder, 1);
    std::string bytes = ReadBytes(file);
    ASSERT_EQ(bytes.substr(entry100, size), entry);
    c.damage(bytes);
    WriteBytes(file, bytes);

    CJournal journal(m_folder, 64u << 20);
    std::vector<std::u16string> expected;
    for (const std::u16string& id : Ids(0, ROWS)) {
      if (std::find(c.lost.begin(), c.lost.end(), id) == c.lost.end()) expected.push_back(id);
    }
    EXPECT_EQ(ReadAll(journal), expected);
    const std::vector<JournalDamage> damage = journal.TakeDamage();
    uint64_t entries = 0;
    for (const JournalDamage& region : damage) {
      entries += region.entries;
      EXPECT_EQ(region.bTornEnd, c.bTornEnd);
      EXPECT_EQ(region.file, file);
    }
    EXPECT_EQ(entries, c.damagedEntries);
    // The loop above checks nothing when no region is reported, so this makes sure that a region
    // exists exactly when damage or a torn end is expected.
    EXPECT_EQ(damage.empty(), c.damagedEntries == 0 && !c.bTornEnd);
    // Read again after a rewind: reported once.
    journal.Rewind({1, 0});
    EXPECT_EQ(ReadAll(journal), expected);
    EXPECT_TRUE(journal.TakeDamage().empty());

    ASSERT_TRUE(journal.Discard(journal.Cursor()));
    EXPECT_FALSE(std::filesystem::exists(file));
    const bool bKept = std::filesystem::exists(DamagedFolderName(m_folder) / file.filename());
    EXPECT_EQ(bKept, c.damagedEntries > 0) << "a torn end is no damage: its file goes";
    if (bKept) {
      // Kept with the damaged bytes as they were, not repaired.
      EXPECT_EQ(ReadBytes(DamagedFolderName(m_folder) / file.filename()), bytes);
    }
  }
}

// The checkpoint is written in place in two slots taken in turn: a write torn
// by a crash leaves the slot before it, one step back (its entries are then
// stored again and meet their own Ids), never a position past what was stored.
TEST_F(JournalTest, ATornCheckpointFallsBackToTheOneBefore) {
  WriteRows(30);
  JournalPosition first;
  JournalPosition second;
  {
    CJournal journal(m_folder, 64u << 20);
    SpooledRow row;
    // Two rounds of ten rows, each followed by a Discard, so that both slots hold a valid
    // position: after row 9 and after row 19.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(journal.ReadNext(row));
    first = journal.Cursor();
    ASSERT_TRUE(journal.Discard(first));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(journal.ReadNext(row));
    second = journal.Cursor();
    ASSERT_TRUE(journal.Discard(second));
  }
  EXPECT_EQ(std::filesystem::file_size(m_folder / CHECKPOINT_NAME), CHECKPOINT_BYTES);
  EXPECT_EQ(ReadCheckpoint(m_folder).offset, second.offset);
  std::string bytes = ReadBytes(m_folder / CHECKPOINT_NAME);
  bytes[0] ^= 0x01; // the slot of the second write (sequence 2)
  WriteBytes(m_folder / CHECKPOINT_NAME, bytes);
  EXPECT_EQ(ReadCheckpoint(m_folder).offset, first.offset);
  CJournal journal(m_folder, 64u << 20);
  // Rows 10 to 19 come back although they were discarded, the one step back that a lost slot
  // costs.
  EXPECT_EQ(ReadAll(journal), Ids(10, 30));
}

// What a reader that never writes sees: the rows waiting and the damage
// among them, without changing the folder.
TEST_F(JournalTest, InspectingCountsWaitingRowsAndDamageAndChangesNothing) {
  WriteRows(50);
  const std::filesystem::path file = JournalFileName(m_folder, 1);
  std::string bytes = ReadBytes(file);
  // Wherever the middle falls, in a header or a payload, a single bit spoils one entry, hence 49
  // whole and 1 damaged.
  bytes[bytes.size() / 2] ^= 0x01;
  WriteBytes(file, bytes);
  const JournalContents contents = InspectJournal(m_folder);
  EXPECT_EQ(contents.entries, 49u);
  EXPECT_EQ(contents.damagedEntries, 1u);
  EXPECT_GT(contents.damagedBytes, 0u);
  EXPECT_EQ(contents.damagedFilesKept, 0u);
  EXPECT_EQ(ReadBytes(file), bytes);
}

// A link planted where the checkpoint or a journal file goes is refused at
// open, and nothing is written through it.
TEST_F(JournalTest, ALinkInTheFolderIsRefusedAtOpen) {
  // Beside the folder, not in it, so that clearing the folder leaves it alone; remove_all deletes
  // a link without following it. The test therefore removes the target itself at the end.
  const std::filesystem::path target = m_folder.string() + "-target";
  for (const std::filesystem::path& name : {std::filesystem::path(CHECKPOINT_NAME), JournalFileName("", 2)}) {
    SCOPED_TRACE(name.string());
    std::filesystem::remove_all(m_folder);
    WriteBytes(target, "not the journal's");
    { CJournal(m_folder, 64u << 20).Open(); }
    // The journal opened above may have made a real file of this name, and create_symlink fails on
    // an existing one. Removing a file that is not there is no error.
    std::filesystem::remove(m_folder / name);
    std::error_code error;
    std::filesystem::create_symlink(target, m_folder / name, error);
    if (error) GTEST_SKIP() << "links cannot be made here: " << error.message();
    CJournal journal(m_folder, 64u << 20);
    EXPECT_FALSE(journal.Open());
    EXPECT_NE(journal.Problem().find(" is a link: refused"), std::string::npos) << journal.Problem();
    EXPECT_EQ(journal.Append(MakeRow("a").View()), CJournal::AppendResult::Failed);
    EXPECT_EQ(ReadBytes(target), "not the journal's");
  }
  std::filesystem::remove(target);
}

TEST_F(JournalTest, AFolderThatCannotBeMadeFailsEveryAppend) {
  std::filesystem::create_directories(m_folder);
  { std::ofstream(m_folder / "file") << "x"; }
  // A regular file stands where a parent folder is needed, so creation fails whatever the user's
  // rights; a folder made read-only would not stop root.
  CJournal journal(m_folder / "file" / "spool", 1u << 20);
  EXPECT_EQ(journal.Append(MakeRow("a").View()), CJournal::AppendResult::Failed);
  SpooledRow row;
  EXPECT_FALSE(journal.ReadNext(row));
}

} // namespace
