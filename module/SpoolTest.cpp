// The row writer with the spool on, and the replay thread, against servers of
// the tests' own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/FailureReason.h"
#include "db/SecLogRow.h"
#include "module/DbSettings.h"
#include "module/InsertLog.h"
#include "module/Journal.h"
#include "module/Spool.h"
#include "module/SpoolSettings.h"
#include "module/operator/SpoolTexts.h"
#include "platform/Utf.h"
#include "saclient/SAClient.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using testdb::CRawConnection;
using testdb::CScratchServer;
using testdb::TestDbSettings;
using testdb::Utf16;

constexpr char16_t CONNECT_FAILED[] = u"InsertLog SecLog011103 \u8FDE\u63A5\u6570\u636E\u5E93\u5931\u8D25!";
constexpr char16_t INSERT_FAILED[] = u"SecLog011103 \u63D2\u5165\u6570\u636E\u5E93\u5931\u8D25";

template <size_t N>
void Copy(char16_t (&out)[N], const std::u16string& text) {
  ASSERT_LT(text.size(), N);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
}

void PointModuleAt(const TestDbSettings& settings, int port) {
  Copy(g_dbSettings.addr, Utf16(settings.host));
  g_dbSettings.port = port;
  Copy(g_dbSettings.user, Utf16(settings.user));
  Copy(g_dbSettings.pass, Utf16(settings.password));
}

struct Record {
  std::u16string id;
  std::u16string machineId = u"machine";
};

int32_t Insert(SAConnection& connection, const Record& record) {
  return InsertLog(u"2026-12-24 08:00:00", record.machineId.c_str(), &connection, record.id.c_str(), 2, u"group",
                   u"10.0.0.1", u"user", u"users", u"<Item ChangType=\"2\" ChangProject=\"7\"/>");
}

std::u16string Id(int n) {
  std::string text = std::to_string(n);
  text.insert(0, 36 - text.size(), '0');
  return Utf16(text);
}

size_t RowsWithId(const TestDbSettings& settings, const std::u16string& id) {
  return CRawConnection(settings)
      .Query("SELECT Id FROM SecLog011103 WHERE Id = ?", {std::string(id.begin(), id.end())})
      .size();
}

size_t RowCount(const TestDbSettings& settings) {
  return std::stoul(CRawConnection(settings).QueryValue("SELECT COUNT(*) FROM SecLog011103").value());
}

class SpoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("quarvelin-spool-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    Copy(g_spoolSettings.dir, m_folder.u16string());
    g_spoolSettings.limitMb = 16;
  }
  void TearDown() override {
    StopSpoolReplay();
    std::filesystem::remove_all(m_folder);
  }

  // Starts the replay and waits until the journal is empty.
  void Drain() {
    StartSpoolReplay();
    for (int wait = 0; wait < 300 && CountWaitingEntries(m_folder) > 0; ++wait) std::this_thread::sleep_for(50ms);
    StopSpoolReplay();
    EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  }

  std::filesystem::path m_folder;
};

// One test holds the journal of the process (it is made once, for the
// folder the settings name first): the cases follow one another.
TEST_F(SpoolTest, RowsTheServerCouldNotTakeAreSpooledAndStoredLaterWithTheirIds) {
  CScratchServer server("spool");
  const TestDbSettings& settings = server.Settings();

  // Connect failure: the failure text, the reason, then the spool's; success.
  PointModuleAt(settings, testdb::UnusedLoopbackPort());
  SAConnection connection;
  CDebugCapture capture;
  EXPECT_EQ(Insert(connection, {Id(1)}), 1);
  const std::vector<std::u16string> connectTexts = capture.Texts();
  ASSERT_EQ(connectTexts.size(), 3u);
  EXPECT_EQ(connectTexts[0], CONNECT_FAILED);
  EXPECT_TRUE(connectTexts[1].starts_with(FAILURE_REASON_PREFIX)) << platform::Utf16ToUtf8(connectTexts[1]);
  EXPECT_EQ(connectTexts[2], SPOOLED_TEXT);

  // Stored now (a connection of its own: the first one waits out its
  // back-off); then the server dies under the open connection.
  PointModuleAt(settings, settings.port);
  SAConnection live;
  EXPECT_EQ(Insert(live, {Id(2)}), 1);
  EXPECT_EQ(CountWaitingEntries(m_folder), 1u);
  server.Kill();
  capture.Clear();
  EXPECT_EQ(Insert(live, {Id(3)}), 1);
  const std::vector<std::u16string> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], INSERT_FAILED);
  EXPECT_EQ(texts[2], texts[1]); // the rendering, twice
  EXPECT_TRUE(texts[3].starts_with(FAILURE_REASON_PREFIX)) << platform::Utf16ToUtf8(texts[3]);
  EXPECT_EQ(texts[4], SPOOLED_TEXT);
  EXPECT_EQ(Insert(live, {Id(4)}), 1); // paced: fails at once, spooled too
  EXPECT_EQ(CountWaitingEntries(m_folder), 3u);

  // A row already committed (its answer lost) and one the server refuses for
  // its content sit in the journal among the others.
  const std::u16string id2 = Id(2), id5 = Id(5), id6 = Id(6), longMachine(70, u'm');
  ASSERT_TRUE(SpoolRow(SecLogRow{id2, u"machine", u"g", u"10.0.0.1", 1, u"u", u"ug", 0, 0, u"", 2, u"t"}));
  ASSERT_TRUE(SpoolRow(SecLogRow{id5, longMachine, u"g", u"10.0.0.1", 1, u"u", u"ug", 0, 0, u"", 2, u"t"}));
  ASSERT_TRUE(SpoolRow(SecLogRow{id6, u"machine", u"g", u"10.0.0.1", 1, u"u", u"ug", 0, 0, u"", 2, u"t"}));

  server.Start();
  capture.Clear();
  Drain();
  for (const int n : {1, 2, 3, 4, 6}) EXPECT_EQ(RowsWithId(settings, Id(n)), 1u) << n;
  EXPECT_EQ(RowCount(settings), 5u);
  const std::vector<std::u16string> replayTexts = capture.Texts();
  EXPECT_EQ(std::count(replayTexts.begin(), replayTexts.end(), std::u16string(REPLAY_REFUSED_TEXT)), 1);

  // Spooled rows keep what the writer derived from the record.
  const std::u16string id3 = Id(3);
  const auto stored = CRawConnection(settings).Query(
      "SELECT IntIP, ModProject, ModType, LogGrade FROM SecLog011103 WHERE Id = ?", {std::string(id3.begin(), id3.end())});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (testdb::Row{"167772161", "7", "2", "2"}));

  // Refusals for content are not spooled.
  CRawConnection(settings).Query("RENAME TABLE SecLog011103 TO SecLog011103_away");
  capture.Clear();
  EXPECT_EQ(Insert(live, {Id(7)}), 0);
  const std::vector<std::u16string> refusalTexts = capture.Texts();
  ASSERT_EQ(refusalTexts.size(), 4u);
  EXPECT_EQ(refusalTexts[0], INSERT_FAILED);
  EXPECT_TRUE(refusalTexts[3].starts_with(FAILURE_REASON_PREFIX)) << platform::Utf16ToUtf8(refusalTexts[3]);
  EXPECT_EQ(CountWaitingEntries(m_folder), 0u);
  CRawConnection(settings).Query("RENAME TABLE SecLog011103_away TO SecLog011103");
}

} // namespace
