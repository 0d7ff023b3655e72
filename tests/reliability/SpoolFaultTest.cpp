// The deployed host and its module's spool under faults outside an outage's
// plain shape: two hosts on one folder, a damaged or torn journal, a full
// disk, a flush that fails, an open file-mode mask and a planted link. Every
// record is tagged (its phase in MachineGroupID, its number in AddTime) and
// counted on its own: each run must end with every record the host accepted
// stored once and every other one reported lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "module/Journal.h"
#include "tests/reliability/PhaseRecords.h"
#include "tests/reliability/ReplayChecks.h"
#include "tests/support/Await.h"
#include "tests/support/HostOutput.h"
#include "tests/support/HostTree.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Await;
using reliability::HOST_BATCH;
using reliability::PhaseRecords;
using testsupport::CHostProcess;
using testsupport::CHostTree;
using testsupport::ProcessResult;

constexpr auto HOST_TIMEOUT = 120s;

// Rows of one phase in the table, and how many distinct records they are.
struct Tally {
  uint64_t rows = 0;
  uint64_t distinct = 0;
};

Tally TallyPhase(const testdb::TestDbSettings& settings, const std::string& phase) {
  testdb::CRawConnection connection(settings);
  const std::vector<testdb::Row> result = connection.Query(
      "SELECT COUNT(*), COUNT(DISTINCT AddTime) FROM SecLog011103 WHERE MachineGroupID = ?", {phase});
  return {std::stoull(result.at(0).at(0).value_or("0")), std::stoull(result.at(0).at(1).value_or("0"))};
}

// Of `handed` records of `phase`, those not reported lost are in the table,
// each once, and no other.
void ExpectAccountedFor(const testdb::TestDbSettings& settings, const std::string& phase, uint64_t handed,
                        uint64_t reportedLost) {
  const Tally tally = TallyPhase(settings, phase);
  EXPECT_EQ(tally.rows, tally.distinct) << phase << ": records stored twice";
  EXPECT_EQ(tally.distinct + reportedLost, handed) << phase << ": stored " << tally.distinct << ", reported lost "
                                                   << reportedLost;
  std::cout << "[ measured ] " << phase << ": handed " << handed << ", stored " << tally.rows << " (distinct "
            << tally.distinct << "), reported lost " << reportedLost << "\n";
}

size_t JournalFiles(const std::string& folder) {
  size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    files += item.path().filename().string().starts_with("journal-");
  }
  return files;
}

std::string EmptyInput(const CHostTree& tree) {
  const std::string path = tree.Scratch("none.jsonl");
  std::ofstream(path).flush();
  return path;
}

// A second host on the folder is refused at load and says who holds it,
// works as without the spool and reports its rows lost; the owner loses
// nothing, and check names the owner.
TEST(SpoolFault, ASecondHostOnTheFolderIsRefusedAndReportsItsLosses) {
  constexpr uint64_t BEFORE = 2 * HOST_BATCH;
  constexpr uint64_t DURING = 10 * HOST_BATCH;
  testdb::CScratchServer server("fault-two-hosts");
  const testdb::TestDbSettings& settings = server.Settings();
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  tree.WriteSettingsFor(settings, spool);
  CHostProcess owner(tree, {"run", "--threads", "4", "--alerts", tree.Scratch("owner.jsonl"), "-"});
  owner.Write(PhaseRecords("owner-before", 0, BEFORE));
  ASSERT_TRUE(Await([&] { return reliability::RowCount(settings) == BEFORE; }, 60s)) << owner.ErrorSoFar();

  CHostProcess second(tree, {"run", "--threads", "4", "--alerts", tree.Scratch("second.jsonl"), "-"});
  ASSERT_TRUE(second.AwaitError("spool unusable: " + spool + ": the folder is in use by process ", 30s))
      << second.ErrorSoFar();
  const ProcessResult check = tree.Run({"check"});
  EXPECT_NE(check.out.find("spool          in use by process "), std::string::npos) << check.out;

  server.Kill();
  owner.Write(PhaseRecords("owner-during", 1000, DURING));
  second.Write(PhaseRecords("second-during", 2000, DURING));
  ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) == DURING; }, 60s)) << owner.ErrorSoFar();
  const ProcessResult secondRun = second.Finish(HOST_TIMEOUT);
  server.Start();
  owner.Write(PhaseRecords("owner-after", 3000, BEFORE));
  const ProcessResult ownerRun = owner.Finish(HOST_TIMEOUT);

  const RunSummary ownerSummary = ParseSummary(ownerRun.err);
  const RunSummary secondSummary = ParseSummary(secondRun.err);
  EXPECT_EQ(ownerRun.status, 0) << ownerRun.err;
  EXPECT_EQ(ownerSummary.lost, 0u) << ownerRun.err;
  EXPECT_EQ(secondRun.status, 1) << secondRun.err;
  EXPECT_EQ(secondSummary.messages, DURING) << secondRun.err;
  EXPECT_EQ(secondSummary.spooled, 0u) << secondRun.err;
  for (const RunSummary& each : {ownerSummary, secondSummary}) {
    EXPECT_EQ(each.stored + each.spooled + each.lost, each.messages) << "handed = stored + spooled + lost";
  }
  ExpectAccountedFor(settings, "owner-before", BEFORE, 0);
  ExpectAccountedFor(settings, "owner-during", DURING, 0);
  ExpectAccountedFor(settings, "owner-after", BEFORE, 0);
  ExpectAccountedFor(settings, "second-during", DURING, secondSummary.lost);
  EXPECT_EQ(CountWaitingEntries(spool), 0u);
}

// A journal left by a host that stopped, then damaged: a flipped byte costs
// its entry alone, reported as damaged (exit 1) with the file kept aside; a
// torn end costs nothing that was reported kept.
TEST(SpoolFault, DamageInAJournalCostsOnlyTheEntriesItTouches) {
  constexpr uint64_t ROWS = 4 * HOST_BATCH;
  struct Case {
    const char* phase;
    bool bFlip;
    uint64_t damaged;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {"flipped", true, 1, 1, "spool: SecLog011103 spool: damaged entries skipped: 1 in "},
      {"torn", false, 0, 0, "spool: SecLog011103 spool: torn end skipped: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    testdb::CScratchServer server(std::string("fault-damage-") + c.phase);
    CHostTree tree;
    const std::string spool = tree.Scratch("spool");
    tree.WriteSettingsFor(server.Settings(), spool);
    server.Kill();
    CHostProcess first(tree, {"run", "--threads", "4", "--drain", "0", "-"});
    first.Write(PhaseRecords(c.phase, 0, ROWS));
    ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) == ROWS; }, 60s)) << first.ErrorSoFar();
    const ProcessResult firstRun = first.Finish(HOST_TIMEOUT);
    ASSERT_EQ(firstRun.status, 0) << firstRun.err;
    const RunSummary firstSummary = ParseSummary(firstRun.err);
    ASSERT_EQ(firstSummary.waiting, ROWS) << firstRun.err;

    const std::string file = JournalFileName(spool, 1).string();
    std::string bytes = testsupport::ReadFile(file);
    if (c.bFlip) {
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    } else {
      bytes += bytes.substr(0, 100); // the start of an entry, cut short
    }
    testsupport::WriteFile(file, bytes);

    server.Start();
    const ProcessResult second = tree.Run({"run", "--drain", "60", EmptyInput(tree)});
    const RunSummary summary = ParseSummary(second.err);
    EXPECT_EQ(second.status, c.status) << second.err;
    EXPECT_EQ(summary.damaged, c.damaged) << second.err;
    EXPECT_EQ(summary.replayed, ROWS - c.damaged) << second.err;
    EXPECT_NE(second.err.find(c.text), std::string::npos) << second.err;
    ExpectAccountedFor(server.Settings(), c.phase, ROWS, firstSummary.lost + summary.lost);
    EXPECT_EQ(JournalFiles(spool), 0u);
    EXPECT_EQ(std::filesystem::exists(DamagedFolderName(spool) / JournalFileName(spool, 1).filename()), c.bFlip);
  }
}

// The spool on a disk with no free byte: rows past it are reported dropped;
// once the server answers the same host stores what waits and has the space
// back for the next outage.
TEST(SpoolFault, AFullDiskIsFreedByTheSameHostOnceTheServerAnswers) {
  constexpr uint64_t FIRST = 50 * HOST_BATCH;
  constexpr uint64_t SECOND = 2 * HOST_BATCH;
  testdb::CScratchServer server("fault-full-disk");
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  std::filesystem::create_directory(spool);
  if (mount("tmpfs", spool.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{spool};
  tree.WriteSettingsFor(server.Settings(), spool);
  CHostProcess host(tree, {"run", "--threads", "4", "--drain", "60", "-"});
  server.Kill();
  host.Write(PhaseRecords("full-first", 0, FIRST));
  ASSERT_TRUE(host.AwaitError("spool: SecLog011103 spool not writable: row dropped", 60s)) << host.ErrorSoFar();
  std::this_thread::sleep_for(2s); // the rest of the phase reaches the module, mostly
  const uint64_t waiting = CountWaitingEntries(spool);
  EXPECT_GT(waiting, 0u);
  EXPECT_LT(waiting, FIRST);

  server.Start();
  ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) == 0 && JournalFiles(spool) == 0; }, 60s))
      << host.ErrorSoFar();
  server.Kill();
  host.Write(PhaseRecords("full-second", 100000, SECOND));
  ASSERT_TRUE(Await([&] { return CountWaitingEntries(spool) == SECOND; }, 60s)) << host.ErrorSoFar();
  server.Start();
  const ProcessResult run = host.Finish(HOST_TIMEOUT);
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(summary.messages, FIRST + SECOND) << run.err;
  EXPECT_GT(summary.lost, 0u) << run.err; // the drops, each reported
  EXPECT_EQ(summary.stored + summary.spooled + summary.lost, summary.messages) << run.err;
  ExpectAccountedFor(server.Settings(), "full-first", FIRST, summary.lost);
  ExpectAccountedFor(server.Settings(), "full-second", SECOND, 0);
}

// A flush of the journal that fails (made so by tests/reliability/FlushFault):
// what the summary says equals what the table holds.
TEST(SpoolFault, AFailedFlushIsReportedAsWhatHappened) {
#if defined(QUARVELIN_SANITIZED)
  GTEST_SKIP() << "the fault library is loaded before the sanitizer's run-time would be";
#endif
  constexpr uint64_t ROWS = 6 * HOST_BATCH;
  struct Case {
    const char* phase;
    const char* failures; // consecutive flushes that fail
    bool bLoses;
  };
  const Case cases[] = {{"flush-once", "1", false}, {"flush-thrice", "3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    testdb::CScratchServer server(std::string("fault-") + c.phase);
    CHostTree tree;
    const std::string spool = tree.Scratch("spool");
    tree.WriteSettingsFor(server.Settings(), spool);
    server.Kill();
    CHostProcess host(tree, {"run", "--threads", "4", "--drain", "60", "-"},
                      {{"LD_PRELOAD", QUARVELIN_FLUSH_FAULT_LIBRARY},
                       {"QUARVELIN_FAIL_FDATASYNC_AT", "30"},
                       {"QUARVELIN_FAIL_FDATASYNC_COUNT", c.failures}});
    host.Write(PhaseRecords(c.phase, 0, ROWS));
    std::this_thread::sleep_for(2s);
    server.Start();
    const ProcessResult run = host.Finish(HOST_TIMEOUT);
    const RunSummary summary = ParseSummary(run.err);
    EXPECT_EQ(summary.messages, ROWS) << run.err;
    EXPECT_EQ(summary.lost > 0, c.bLoses) << run.err;
    EXPECT_EQ(summary.stored + summary.spooled + summary.lost, summary.messages) << run.err;
    EXPECT_EQ(summary.replayed + summary.alreadyStored, summary.spooled) << run.err;
    EXPECT_EQ(run.status, c.bLoses ? 1 : 0) << run.err;
    ExpectAccountedFor(server.Settings(), c.phase, ROWS, summary.lost);
    // What waits for a next host would be stored twice or after its loss was
    // reported: nothing may wait.
    EXPECT_EQ(CountWaitingEntries(spool), 0u);
  }
}

// Under an open mask the folder the module makes is its account's alone; a
// link planted in an existing one makes the module refuse it at load, before
// any outage, and write nothing through it.
TEST(SpoolFault, ModesAndLinksAreSettledAtLoad) {
  testdb::CScratchServer server("fault-modes");
  CHostTree tree;
  const std::string spool = tree.Scratch("spool");
  tree.WriteSettingsFor(server.Settings(), spool);
  const mode_t previous = umask(0);
  const ProcessResult made = tree.Run({"run", EmptyInput(tree)});
  umask(previous);
  EXPECT_EQ(made.status, 0) << made.err;
  struct stat status {};
  ASSERT_EQ(stat(spool.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  ASSERT_EQ(stat((spool + "/checkpoint").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  const std::string target = tree.Scratch("not-the-spools");
  testsupport::WriteFile(target, "untouched");
  std::filesystem::remove(spool + "/checkpoint");
  std::filesystem::create_symlink(target, spool + "/checkpoint");
  CHostProcess host(tree, {"run", "--threads", "2", "-"});
  ASSERT_TRUE(host.AwaitError("spool unusable: " + spool + ": " + spool + "/checkpoint is a link: refused", 30s))
      << host.ErrorSoFar();
  server.Kill();
  host.Write(PhaseRecords("linked", 0, HOST_BATCH));
  const ProcessResult run = host.Finish(HOST_TIMEOUT);
  const RunSummary summary = ParseSummary(run.err);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(summary.lost, HOST_BATCH) << run.err;
  EXPECT_EQ(testsupport::ReadFile(target), "untouched");
  server.Start();
  ExpectAccountedFor(server.Settings(), "linked", HOST_BATCH, summary.lost);
  const ProcessResult check = tree.Run({"check"});
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find(spool + "/checkpoint is a link: the module refuses the folder"), std::string::npos)
      << check.out;
}

} // namespace
