// The row writer with group commit on, many threads at once, each with a
// connection of its own, against servers of the tests' own. Every row is
// tagged (MachineID "t<thread>-<row>", an Id of its own), so that each one is
// followed from its call to the table and to its own debugger texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/FailureReason.h"
#include "module/DbSettings.h"
#include "module/GroupCommit.h"
#include "module/IniFile.h"
#include "module/InsertLog.h"
#include "module/Journal.h"
#include "module/Spool.h"
#include "module/SpoolSettings.h"
#include "module/operator/SpoolTexts.h"
#include "platform/Utf.h"
#include "saclient/SAClient.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using testdb::CRawConnection;
using testdb::CScratchServer;
using testdb::TestDbSettings;
using testdb::Utf16;

constexpr char16_t INSERT_FAILED[] = u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25";

template <size_t N>
void Copy(char16_t (&out)[N], const std::u16string& text) {
  ASSERT_LT(text.size(), N);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
}

void PointModuleAt(const TestDbSettings& settings) {
  Copy(g_dbSettings.addr, Utf16(settings.host));
  g_dbSettings.port = settings.port;
  Copy(g_dbSettings.user, Utf16(settings.user));
  Copy(g_dbSettings.pass, Utf16(settings.password));
  g_dbSettings.groupCommit = true;
}

// Row `row` of thread `thread`: its tag and its Id, both its own.
struct TaggedRow {
  std::u16string tag;
  std::u16string id;
};

TaggedRow Tagged(int thread, int row) {
  std::string tag = "t" + std::to_string(thread) + "-" + std::to_string(row);
  const auto padded = [](int number, size_t width) {
    std::string digits = std::to_string(number);
    return std::string(width - std::min(width, digits.size()), '0') + digits;
  };
  std::string id = "GC-" + padded(thread, 4) + "-" + padded(row, 6) + "-";
  id.append(36 - id.size(), '0');
  return {Utf16(tag), Utf16(id)};
}

int32_t Insert(SAConnection& connection, const TaggedRow& row, const std::u16string& machineId = u"") {
  return InsertLog(u"2027-01-04 08:00:00", machineId.empty() ? row.tag.c_str() : machineId.c_str(), &connection,
                   row.id.c_str(), 2, u"group", u"10.0.0.1", u"user", u"users",
                   u"<Item ChangType=\"2\" ChangProject=\"7\"/>");
}

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

uint64_t GlobalStatus(const TestDbSettings& settings, const std::string& name) {
  return std::stoull(CRawConnection(settings)
                         .QueryValue("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                     "WHERE VARIABLE_NAME = ?",
                                     {name})
                         .value());
}

// The table's rows as tag by Id; every Id once (it is the key).
std::map<std::string, std::string> StoredTags(const TestDbSettings& settings) {
  std::map<std::string, std::string> tags;
  for (const testdb::Row& row : CRawConnection(settings).Query("SELECT Id, MachineID FROM SecLog011103")) {
    tags[row.at(0).value()] = row.at(1).value();
  }
  return tags;
}

// Each row's debugger texts, found by its Id: its rendering holds its Id and
// its tag between quotes, and no other row's.
void ExpectOneRenderingPerRow(const std::vector<std::u16string>& texts, const std::vector<TaggedRow>& rows) {
  std::map<std::u16string, const TaggedRow*> byId;
  for (const TaggedRow& row : rows) byId[u"'" + row.id + u"'"] = &row;
  std::set<std::u16string> seen;
  for (const std::u16string& text : texts) {
    const size_t start = text.find(u"VALUES ('");
    ASSERT_NE(start, std::u16string::npos) << Utf8(text);
    const std::u16string id = text.substr(start + 8, 38);
    const auto found = byId.find(id);
    ASSERT_NE(found, byId.end()) << Utf8(text);
    EXPECT_NE(text.find(u"'" + found->second->tag + u"'"), std::u16string::npos) << Utf8(text);
    EXPECT_TRUE(seen.insert(id).second) << "a second rendering for " << Utf8(id);
  }
  EXPECT_EQ(seen.size(), rows.size());
}

TEST(GroupCommitSetting, OnlyOnTurnsItOn) {
  const struct {
    const char16_t* value;
    bool on;
  } cases[] = {{u"on", true}, {u"ON", true}, {u"On", true}, {u"off", false}, {u"", false},
               {u"o", false}, {u"onx", false}, {u"1", false}, {u"true", false}, {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(GroupCommitOn(c.value), c.on) << (c.value ? Utf8(c.value) : "null");

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quarvelin-group-setting-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "sqlconn.ini";
  for (const auto& [content, on] : {std::pair{"[sqlconn]\ngroup_commit = On\n", true},
                                    std::pair{"[sqlconn]\naddr=10.0.0.1\n", false},
                                    std::pair{"[spool]\ngroup_commit=on\n", false}}) {
    std::filesystem::remove(path);
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(content, file);
    std::fclose(file);
    DbSettings settings{};
    settings.groupCommit = !on;
    LoadGroupCommitSetting(CIniFile(path.u16string().c_str()), settings);
    EXPECT_EQ(settings.groupCommit, on) << content;
  }
  std::filesystem::remove_all(folder);
}

TEST(GroupCommit, EightThreadsStoreEveryRowOnceWithItsOwnTexts) {
  constexpr int THREADS = 8;
  constexpr int ROWS_PER_THREAD = 150;
  CScratchServer server("group-commit");
  PointModuleAt(server.Settings());
  std::vector<TaggedRow> rows;
  for (int t = 0; t < THREADS; ++t)
    for (int r = 0; r < ROWS_PER_THREAD; ++r) rows.push_back(Tagged(t, r));

  const uint64_t commitsBefore = GlobalStatus(server.Settings(), "COM_COMMIT");
  CDebugCapture capture;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      SAConnection connection;
      for (int r = 0; r < ROWS_PER_THREAD; ++r) failed += Insert(connection, rows[t * ROWS_PER_THREAD + r]) != 1;
    });
  }
  for (std::thread& thread : threads) thread.join();
  const uint64_t commits = GlobalStatus(server.Settings(), "COM_COMMIT") - commitsBefore;

  EXPECT_EQ(failed, 0);
  const std::map<std::string, std::string> stored = StoredTags(server.Settings());
  ASSERT_EQ(stored.size(), rows.size());
  for (const TaggedRow& row : rows) EXPECT_EQ(stored.at(Utf8(row.id)), Utf8(row.tag));
  ExpectOneRenderingPerRow(capture.Texts(), rows);
  // Rows did share transactions: fewer commits than rows.
  EXPECT_LT(commits, rows.size());
  std::cout << "[ measured ] " << rows.size() << " rows in " << commits << " commits\n";
}

// A batch the server refuses for one bad row: the others are stored one by
// one, the bad one alone fails, with its own texts. The batch is made
// deterministic: a first row waits on a row lock held by another session
// while the next seven calls queue up behind it.
TEST(GroupCommit, ABadRowInABatchCostsOnlyItself) {
  CScratchServer server("group-commit-refused");
  PointModuleAt(server.Settings());
  const TaggedRow blocked = Tagged(0, 0);
  const TaggedRow existing = Tagged(9, 9);
  {
    SAConnection first;
    ASSERT_EQ(Insert(first, existing), 1);
  }
  // Holds blocked's Id, uncommitted: the leader's INSERT waits for it.
  SAConnection holder;
  holder.Connect(testdb::ConnectionText(server.Settings()), SAString(Utf16(server.Settings().user).c_str()),
                 SAString(Utf16(server.Settings().password).c_str()), SA_MySQL_Client);
  {
    SACommand hold(&holder, SAString(u"INSERT INTO SecLog011103 (Id, MachineID, MachineGroupID, MachineIP, IntIP, "
                                      u"UserId, UserGroupId, ModProject, ModType, ModDetails, LogGrade, AddTime) "
                                      u"VALUES (?, 'h', 'h', 'h', 0, 'h', 'h', 0, 0, '', 0, 'h')"));
    hold.SetParamText(1, blocked.id);
    hold.Execute();
  }

  std::vector<TaggedRow> rows{blocked};
  for (int r = 1; r <= 7; ++r) rows.push_back(Tagged(1, r));
  const std::u16string longMachine(70, u'm'); // wider than the column: refused
  CDebugCapture capture;
  int32_t results[8] = {};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    SAConnection connection;
    results[0] = Insert(connection, rows[0]);
  });
  const auto awaitWaiting = [](size_t count) {
    for (int wait = 0; wait < 3000 && GroupCommitWaitingRows() != count; ++wait) std::this_thread::sleep_for(10ms);
    return GroupCommitWaitingRows() == count;
  };
  // The leader's statement waits in the server (its session runs as the
  // test's user, whose sessions the process list shows).
  const auto leaderWaits = [&] {
    return CRawConnection(server.Settings())
               .QueryValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE ?",
                           {"INSERT INTO SecLog011103%"})
               .value() != "0";
  };
  for (int wait = 0; wait < 3000 && !leaderWaits(); ++wait) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(leaderWaits());
  ASSERT_TRUE(awaitWaiting(0));
  for (int r = 1; r <= 7; ++r) {
    threads.emplace_back([&, r] {
      SAConnection connection;
      // Row 3 repeats an Id the table holds; row 5 is too wide.
      const TaggedRow row = r == 3 ? TaggedRow{rows[3].tag, existing.id} : rows[r];
      results[r] = Insert(connection, row, r == 5 ? longMachine : u"");
    });
  }
  const bool queued = awaitWaiting(7);
  const uint64_t rollbacksBefore = GlobalStatus(server.Settings(), "COM_ROLLBACK");
  holder.Rollback();
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(queued);

  for (int r = 0; r < 8; ++r) EXPECT_EQ(results[r], r == 3 || r == 5 ? 0 : 1) << r;
  const std::map<std::string, std::string> stored = StoredTags(server.Settings());
  EXPECT_EQ(stored.size(), 7u); // existing, blocked and the five good rows
  for (int r : {0, 1, 2, 4, 6, 7}) EXPECT_EQ(stored.count(Utf8(rows[r].id)), 1u) << r;
  EXPECT_EQ(stored.at(Utf8(existing.id)), Utf8(existing.tag));
  // The holder's, the batch of seven's, then each bad row's own statement's.
  EXPECT_EQ(GlobalStatus(server.Settings(), "COM_ROLLBACK") - rollbacksBefore, 4u);

  // Six renderings for the stored rows; for each bad row its failure text,
  // its rendering twice and the reason the server gave for it. (Rows report
  // on their own threads, so texts of different rows may interleave.)
  const std::vector<std::u16string> texts = capture.Texts();
  EXPECT_EQ(texts.size(), 6u + 2u * 4u);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::u16string(INSERT_FAILED)), 2);
  const auto countWith = [&](const std::u16string& part) {
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::u16string& text) { return text.find(part) != std::u16string::npos; });
  };
  EXPECT_EQ(countWith(u"('" + existing.id + u"'"), 2); // the reason quotes it too
  EXPECT_EQ(countWith(u"'" + longMachine + u"'"), 2);
  for (int r : {0, 1, 2, 4, 6, 7}) EXPECT_EQ(countWith(u"('" + rows[r].id + u"'"), 1) << r;
  EXPECT_EQ(countWith(std::u16string(FAILURE_REASON_PREFIX) + u"1062:"), 1);
  EXPECT_EQ(countWith(std::u16string(FAILURE_REASON_PREFIX) + u"1406:"), 1);
}

// The server killed while eight threads store rows with the spool on: every
// call reports its row stored, and after the restart and the spool's replay
// the table holds each row once.
TEST(GroupCommit, AKilledServerLosesNoRowAndStoresNoneTwice) {
  constexpr int THREADS = 8;
  constexpr int ROWS_PER_THREAD = 120;
  CScratchServer server("group-commit-killed");
  PointModuleAt(server.Settings());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quarvelin-group-spool-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  Copy(g_spoolSettings.dir, folder.u16string());
  g_spoolSettings.limitMb = 16;

  std::vector<TaggedRow> rows;
  for (int t = 0; t < THREADS; ++t)
    for (int r = 0; r < ROWS_PER_THREAD; ++r) rows.push_back(Tagged(t, r));
  CDebugCapture capture; // keeps the texts off standard error
  std::atomic<int> failed{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      SAConnection connection;
      for (int r = 0; r < ROWS_PER_THREAD; ++r) {
        failed += Insert(connection, rows[t * ROWS_PER_THREAD + r]) != 1;
        ++done;
        if (r % 8 == 0) std::this_thread::sleep_for(2ms); // spread the rows over the outage
      }
    });
  }
  while (done < THREADS * ROWS_PER_THREAD / 4) std::this_thread::sleep_for(1ms);
  server.Kill();
  const int killedAt = done;
  while (done < THREADS * ROWS_PER_THREAD / 2) std::this_thread::sleep_for(1ms);
  server.Start();
  for (std::thread& thread : threads) thread.join();
  const size_t spooled = CountWaitingEntries(folder);

  StartSpoolReplay();
  for (int wait = 0; wait < 600 && CountWaitingEntries(folder) > 0; ++wait) std::this_thread::sleep_for(50ms);
  StopSpoolReplay();

  EXPECT_EQ(failed, 0);
  EXPECT_GT(spooled, 0u);
  EXPECT_EQ(CountWaitingEntries(folder), 0u);
  const std::map<std::string, std::string> stored = StoredTags(server.Settings());
  EXPECT_EQ(stored.size(), rows.size());
  size_t missing = 0;
  for (const TaggedRow& row : rows) missing += stored.count(Utf8(row.id)) == 0 || stored.at(Utf8(row.id)) != Utf8(row.tag);
  EXPECT_EQ(missing, 0u);
  std::cout << "[ measured ] killed after " << killedAt << " of " << rows.size() << " rows; " << spooled
            << " spooled\n";
  std::filesystem::remove_all(folder);
}

} // namespace
