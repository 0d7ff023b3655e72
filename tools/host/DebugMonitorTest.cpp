#include "tools/host/DebugMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/SpoolTexts.h"
#include "platform/DebugOutput.h"
#include "tools/host/Console.h"
#include "tools/host/TraceLog.h"

namespace {

const std::u16string kConnectFailure(kConnectFailureText);
const std::u16string kInsertFailure(kInsertFailureText);

void Send(const std::u16string& text) { platform::OutputDebugString(text.c_str()); }

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Threads report what the module reports: a connect failure alone, an insert
// failure followed by two renderings, a success by one.
TEST(DebugMonitor, CountsTheModulesFailuresFromEveryThread) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([] {
      for (int round = 0; round < 100; ++round) {
        Send(kConnectFailure);
        Send(kInsertFailure);
        Send(u"INSERT ... 'failed row'");
        Send(u"INSERT ... 'failed row'");
        Send(u"INSERT ... 'stored row'");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(monitor.ConnectFailures(), 400u);
  EXPECT_EQ(monitor.InsertFailures(), 400u);
  EXPECT_EQ(Occurrences(shown, "database failure reported by the module"), CDebugMonitor::kFailuresShown) << shown;
  EXPECT_EQ(Occurrences(shown, "further database failures are counted"), 1u) << shown;
  EXPECT_EQ(Occurrences(shown, "stored row"), 0u) << "renderings of stored rows are not shown";
}

// The spool's texts, each counted where it belongs: rows the replay inserted
// apart from rows the table held already, entries lost to damage; torn ends
// and a folder that cannot be used shown as they come.
TEST(DebugMonitor, CountsWhatTheSpoolDidApart) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  const std::u16string file = u" in /s/journal-1.log at offset 40";
  for (const std::u16string& text : {
           std::u16string(kSpooledText), std::u16string(kSpooledText), std::u16string(kSpoolFullText),
           std::u16string(kReplayedText) + u"250", std::u16string(kReplayHeldText) + u"6",
           std::u16string(kReplayedText) + u"0", std::u16string(kReplayRefusedText),
           std::u16string(kDamagedText) + u"2" + file + u", 90 bytes; the file is kept in /s/damaged",
           std::u16string(kDamagedText) + u"1" + file, std::u16string(kTornEndText) + u"17 bytes" + file,
           std::u16string(kSpoolUnusableText) + u"/s: the folder is in use by process 7" +
               std::u16string(kSpoolUnusableEnd)}) {
    Send(text);
  }
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(monitor.Spooled(), 2u);
  EXPECT_EQ(monitor.SpoolDropped(), 1u);
  EXPECT_EQ(monitor.Replayed(), 250u);
  EXPECT_EQ(monitor.ReplayHeld(), 6u);
  EXPECT_EQ(monitor.ReplayRefused(), 1u);
  EXPECT_EQ(monitor.Damaged(), 3u);
  EXPECT_EQ(monitor.TornEnds(), 1u);
  EXPECT_TRUE(monitor.SpoolUnusable());
  EXPECT_EQ(Occurrences(shown, "damaged entries skipped"), 2u) << shown;
  EXPECT_EQ(Occurrences(shown, "torn end skipped"), 1u) << shown;
  EXPECT_EQ(Occurrences(shown, "in use by process 7"), 1u) << shown;
}

TEST(DebugMonitor, TheStatementOfAShownInsertFailureFollowsIt) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  Send(u"INSERT ... 'stored'");
  Send(kInsertFailure);
  Send(u"INSERT ... 'lost'");
  Send(u"INSERT ... 'lost'");
  Send(u"SecLog011103 database error 1146: Table 'seclog.SecLog011103' doesn't exist");
  Send(kConnectFailure);
  Send(u"SecLog011103 database error 2002: Can't connect to server on '127.0.0.1' (111)");
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown,
            "database failure reported by the module: SecLog011103 插入数据库失败\n"
            "  statement: INSERT ... 'lost'\n"
            "  reason: error 1146: Table 'seclog.SecLog011103' doesn't exist\n"
            "database failure reported by the module: InsertLog SecLog011103 连接数据库失败!\n"
            "  reason: error 2002: Can't connect to server on '127.0.0.1' (111)\n");
}

// Past the failures shown, reasons are counted with them and not shown.
TEST(DebugMonitor, ReasonsOfFailuresNotShownAreNotShown) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  for (uint64_t failure = 0; failure < CDebugMonitor::kFailuresShown + 3; ++failure) {
    Send(kConnectFailure);
    Send(u"SecLog011103 database error 1045: Access denied");
  }
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Occurrences(shown, "  reason: error 1045: Access denied\n"), CDebugMonitor::kFailuresShown) << shown;
}

TEST(DebugMonitor, TheTraceLogKeepsEveryText) {
  const std::string path = (std::filesystem::temp_directory_path() / "quarvelin-debug-monitor.log").string();
  {
    CTraceLog traceLog(path);
    CConsole console(false);
    CDebugMonitor monitor(console, &traceLog);
    testing::internal::CaptureStderr();
    Send(u"INSERT ... 'a'");
    Send(kConnectFailure);
    Send(u"two\nlines");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(traceLog.Finish());
  }
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(),
            "debug INSERT ... 'a'\n"
            "debug InsertLog SecLog011103 连接数据库失败!\n"
            "debug two\\nlines\n");
  std::filesystem::remove(path);
}

} // namespace
