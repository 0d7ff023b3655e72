// The journal under faults of the file system and of the folder's
// neighbours: a flush that fails, a disk with no free byte, a mask that would
// open the folder to others, links planted in it. POSIX only: the faults are
// made with the system's own calls (an interposed fdatasync, a small tmpfs).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "module/Journal.h"

namespace {

// fdatasync calls from this process, and the ones made to fail with EIO:
// from call g_nFailFrom (1 = the next) on, g_nFailCount of them.
std::atomic<int> g_nCalls{0};
std::atomic<int> g_nFailFrom{0};
std::atomic<int> g_nFailCount{0};

void FailFlushes(int from, int count) {
  g_nCalls = 0;
  g_nFailCount = count;
  g_nFailFrom = from;
}

} // namespace

// Takes the place of the C library's for the platform library too.
extern "C" int fdatasync(int handle) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
  const int call = ++g_nCalls;
  const int from = g_nFailFrom;
  if (from > 0 && call >= from && call < from + g_nFailCount) {
    errno = EIO;
    return -1;
  }
  return real(handle);
}

namespace {

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

SpooledRow MakeRow(const std::string& id, size_t detailUnits = 40) {
  SpooledRow row;
  row.Id = U16(id);
  row.MachineID = u"machine";
  row.MachineIP = u"10.0.0.1";
  row.ModDetails = std::u16string(detailUnits, u'x');
  row.AddTime = u"2026-12-24 08:00:00";
  return row;
}

std::multiset<std::u16string> ReadAll(CJournal& journal) {
  std::multiset<std::u16string> ids;
  SpooledRow row;
  while (journal.ReadNext(row)) ids.insert(row.Id);
  return ids;
}

unsigned Mode(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class JournalFaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_base = std::filesystem::temp_directory_path() /
             ("quarvelin-journal-fault-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_base);
    std::filesystem::create_directories(m_base);
    m_folder = m_base / "spool";
  }
  void TearDown() override {
    FailFlushes(0, 0);
    std::filesystem::remove_all(m_base);
  }

  std::filesystem::path m_base;
  std::filesystem::path m_folder;
};

// After a failed flush nothing it covered is trusted: each row is either
// reported kept and read back once (in this process and the next), or
// reported not kept and never read back.
TEST_F(JournalFaultTest, AFailedFlushLeavesOnlyRowsReportedKept) {
  struct Case {
    const char* name;
    int failFrom;
    int failCount;
  };
  const Case cases[] = {
      {"one flush fails", 20, 1},
      {"the disk stops flushing", 20, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_folder);
    constexpr int THREADS = 8;
    constexpr int ROWS_EACH = 50;
    std::mutex mutex;
    std::set<std::u16string> kept;
    int failed = 0;
    {
      CJournal journal(m_folder, 64u << 20);
      ASSERT_TRUE(journal.Open()) << journal.Problem();
      FailFlushes(c.failFrom, c.failCount);
      std::vector<std::thread> writers;
      for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&, t] {
          for (int i = 0; i < ROWS_EACH; ++i) {
            const std::string id = std::to_string(t) + "-" + std::to_string(i);
            const CJournal::AppendResult result = journal.Append(MakeRow(id).View());
            const std::lock_guard<std::mutex> lock(mutex);
            if (result == CJournal::AppendResult::Stored) {
              kept.insert(U16(id));
            } else {
              ++failed;
            }
          }
        });
      }
      for (std::thread& writer : writers) writer.join();
      EXPECT_GT(g_nCalls.load(), c.failFrom);
      FailFlushes(0, 0);
      const std::multiset<std::u16string> read = ReadAll(journal);
      EXPECT_EQ(std::set<std::u16string>(read.begin(), read.end()), kept);
      EXPECT_EQ(read.size(), kept.size()) << "a row read twice";
    }
    EXPECT_EQ(kept.size() + static_cast<size_t>(failed), size_t{THREADS * ROWS_EACH});
    if (c.failCount == 1) {
      EXPECT_EQ(failed, 0) << "the failed group is written again";
    } else {
      EXPECT_GT(failed, 0);
    }
    CJournal next(m_folder, 64u << 20);
    const std::multiset<std::u16string> read = ReadAll(next);
    EXPECT_EQ(std::set<std::u16string>(read.begin(), read.end()), kept);
    EXPECT_EQ(read.size(), kept.size()) << "a row read twice";
  }
}

// A checkpoint whose flush fails is not taken as written: no file goes (what
// the failed write put in the slot may or may not last), and a later
// discard that succeeds frees them.
TEST_F(JournalFaultTest, ACheckpointThatCannotBeFlushedMovesNothing) {
  CJournal journal(m_folder, 64u << 20);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(journal.Append(MakeRow(std::to_string(i)).View()), CJournal::AppendResult::Stored);
  EXPECT_EQ(ReadAll(journal).size(), 20u);
  FailFlushes(1, 1);
  EXPECT_FALSE(journal.Discard(journal.Cursor()));
  FailFlushes(0, 0);
  EXPECT_TRUE(std::filesystem::exists(JournalFileName(m_folder, 1)));
  EXPECT_TRUE(journal.Discard(journal.Cursor()));
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  EXPECT_FALSE(std::filesystem::exists(JournalFileName(m_folder, 1)));
}

// A disk with no free byte: appends fail, and once every entry is read and
// discarded the same process has the space back and appends again.
TEST_F(JournalFaultTest, AFullDiskIsFreedByTheReplayOfTheSameProcess) {
  std::filesystem::create_directories(m_folder);
  if (mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
  }
  struct Unmount {
    std::filesystem::path path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{m_folder};
  struct statvfs empty {};
  ASSERT_EQ(statvfs(m_folder.c_str(), &empty), 0);

  CJournal journal(m_folder, 1u << 30); // the bound is far away: the disk fills first
  ASSERT_TRUE(journal.Open()) << journal.Problem();
  std::set<std::u16string> kept;
  int failures = 0;
  for (int i = 0; failures < 3 && i < 100000; ++i) {
    const std::string id = std::to_string(i);
    switch (journal.Append(MakeRow(id, 1000).View())) {
    case CJournal::AppendResult::Stored: kept.insert(U16(id)); break;
    case CJournal::AppendResult::Failed: ++failures; break;
    case CJournal::AppendResult::Full: FAIL() << "the bound was reached before the disk was full";
    }
  }
  ASSERT_EQ(failures, 3);
  ASSERT_GT(kept.size(), 50u);
  struct statvfs full {};
  ASSERT_EQ(statvfs(m_folder.c_str(), &full), 0);

  const std::multiset<std::u16string> read = ReadAll(journal);
  EXPECT_EQ(std::set<std::u16string>(read.begin(), read.end()), kept);
  EXPECT_EQ(read.size(), kept.size());
  ASSERT_TRUE(journal.Discard(journal.Cursor())) << "the checkpoint needs no free space";
  EXPECT_EQ(journal.BytesOnDisk(), 0u);
  struct statvfs freed {};
  ASSERT_EQ(statvfs(m_folder.c_str(), &freed), 0);
  EXPECT_GT(freed.f_bfree, full.f_bfree + (empty.f_bfree - full.f_bfree) / 2);
  EXPECT_EQ(journal.Append(MakeRow("after", 1000).View()), CJournal::AppendResult::Stored);
  EXPECT_EQ(ReadAll(journal), std::multiset<std::u16string>{u"after"});
}

TEST_F(JournalFaultTest, AReadOnlyMountIsRefusedAtOpen) {
  std::filesystem::create_directories(m_folder);
  if (mount("tmpfs", m_folder.c_str(), "tmpfs", MS_RDONLY, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "): needs root";
  }
  CJournal journal(m_folder, 64u << 20);
  const bool bOpened = journal.Open();
  umount2(m_folder.c_str(), MNT_DETACH);
  EXPECT_FALSE(bOpened);
  EXPECT_NE(journal.Problem().find("not writable (Read-only file system)"), std::string::npos) << journal.Problem();
}

// The folder and its files are the account's alone whatever the mask.
TEST_F(JournalFaultTest, TheFolderAndItsFilesAreTheOwnersAloneUnderAnOpenMask) {
  const mode_t previous = umask(0);
  {
    CJournal journal(m_folder, 64u << 20);
    ASSERT_TRUE(journal.Open()) << journal.Problem();
    ASSERT_EQ(journal.Append(MakeRow("a").View()), CJournal::AppendResult::Stored);
  }
  umask(previous);
  EXPECT_EQ(Mode(m_folder), 0700u);
  for (const std::filesystem::path& file : {JournalFileName(m_folder, 1), JournalLockName(m_folder),
                                            m_folder / CHECKPOINT_NAME}) {
    EXPECT_EQ(Mode(file), 0600u) << file;
  }
}

// What the module refuses at open, with a reason that names it, and without
// writing through a link or making what is missing above the folder.
TEST_F(JournalFaultTest, AFolderItCannotOwnSafelyIsRefusedAtOpen) {
  const std::filesystem::path target = m_base / "target";
  const std::string targetBytes = "not the journal's";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::filesystem::path folder;
    std::string reason;
  };
  const auto makeFolder = [&] {
    std::filesystem::create_directory(m_folder);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
  };
  const Case cases[] = {
      {"others may write in it", [&] { makeFolder(); std::filesystem::permissions(m_folder, std::filesystem::perms::all); },
       m_folder, "others may write in it (mode 0777)"},
      {"the checkpoint is a link", [&] { makeFolder(); std::filesystem::create_symlink(target, m_folder / CHECKPOINT_NAME); },
       m_folder, "checkpoint is a link: refused"},
      {"a journal file is a link", [&] { makeFolder(); std::filesystem::create_symlink(target, JournalFileName(m_folder, 3)); },
       m_folder, "journal-00000000000000000003.log is a link: refused"},
      {"the lock file is a link", [&] { makeFolder(); std::filesystem::create_symlink(target, JournalLockName(m_folder)); },
       m_folder, "lock file"},
      {"a missing parent", [] {}, m_base / "absent" / "spool", "the folder above it does not exist"},
      {"a file in its place", [&] { std::ofstream(m_folder) << "x"; }, m_folder, "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_folder);
    { std::ofstream(target) << targetBytes; }
    c.prepare();
    CJournal journal(c.folder, 64u << 20);
    EXPECT_FALSE(journal.Open());
    EXPECT_NE(journal.Problem().find(c.reason), std::string::npos) << journal.Problem();
    EXPECT_EQ(journal.Append(MakeRow("a").View()), CJournal::AppendResult::Failed);
    std::ifstream file(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), targetBytes);
  }
  EXPECT_FALSE(std::filesystem::exists(m_base / "absent"));
}

} // namespace
