/*
 * Feeds sample module texts through the debugger output channel and checks what the monitor
 * counts, shows on the console and copies to the trace log. A monitor test creates a console
 * without a status line, installs a monitor, captures standard error, sends its texts and then
 * checks the captured lines, the counters or the log file. The order of texts on one thread
 * matters, since the monitor ties a statement, a reason or a spooled row to the last failure on
 * that same thread. The last test needs no monitor and checks the time format alone.
 */
#include "tools/host/DebugMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/operator/Operator.h"
#include "platform/DebugOutput.h"
#include "tools/host/Console.h"
#include "tools/host/TraceLog.h"

namespace {

const std::u16string CONNECT_FAILURE(CONNECT_FAILURE_TEXT);
const std::u16string INSERT_FAILURE(INSERT_FAILURE_TEXT);

// The text is passed as a zero-terminated string, so a zero character inside it would end it
// early.
void Send(const std::u16string& text) { platform::OutputDebugString(text.c_str()); }

// Matches may overlap, because the search goes on one character after the start of the last match.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Threads report what the module reports: a connect failure alone, an insert
// failure followed by two renderings, a success by one.
TEST(DebugMonitor, CountsTheModulesFailuresFromEveryThread) {
  // Declared before the monitor, which keeps a reference to it: the monitor is destroyed first and
  // takes its sink off the channel while the console still exists.
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([] {
      for (int round = 0; round < 100; ++round) {
        Send(CONNECT_FAILURE);
        Send(INSERT_FAILURE);
        Send(u"INSERT ... 'failed row'");
        Send(u"INSERT ... 'failed row'");
        Send(u"INSERT ... 'stored row'");
      }
    });
  }
  // Counts and output are complete only once all four threads have ended.
  for (std::thread& thread : threads) thread.join();
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(monitor.ConnectFailures(), 400u);
  EXPECT_EQ(monitor.InsertFailures(), 400u);
  // The 800 failures draw their numbers from one shared counter: 1 to 5 are shown and number 6
  // alone gives the notice, whichever threads get them.
  EXPECT_EQ(Occurrences(shown, "database failure reported by the module"), CDebugMonitor::FAILURES_SHOWN) << shown;
  EXPECT_EQ(Occurrences(shown, "further database failures are counted"), 1u) << shown;
  // The first 'failed row' uses up the flag that a shown insert failure sets on its thread, so the
  // second one and the stored row find it cleared.
  EXPECT_EQ(Occurrences(shown, "stored row"), 0u) << "renderings of stored rows are not shown";
}

// The spool's texts, each counted where it belongs: rows the replay inserted
// apart from rows the table held already, entries lost to damage; torn ends
// and a folder that cannot be used shown as they come.
TEST(DebugMonitor, CountsWhatTheSpoolDidApart) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  // Follows a count directly, so reading the number has to stop at the first character that is no
  // digit: the 40 must not enter a total.
  const std::u16string file = u" in /s/journal-1.log at offset 40";
  for (const std::u16string& text : {
           std::u16string(SPOOLED_TEXT), std::u16string(SPOOLED_TEXT), std::u16string(SPOOL_FULL_TEXT),
           std::u16string(REPLAYED_TEXT) + u"250", std::u16string(REPLAY_HELD_TEXT) + u"6",
           std::u16string(REPLAYED_TEXT) + u"0", std::u16string(REPLAY_REFUSED_TEXT),
           std::u16string(DAMAGED_TEXT) + u"2" + file + u", 90 bytes; the file is kept in /s/damaged",
           std::u16string(DAMAGED_TEXT) + u"1" + file, std::u16string(TORN_END_TEXT) + u"17 bytes" + file,
           std::u16string(SPOOL_UNUSABLE_TEXT) + u"/s: the folder is in use by process 7" +
               std::u16string(SPOOL_UNUSABLE_END)}) {
    Send(text);
  }
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(monitor.Spooled(), 2u);
  EXPECT_EQ(monitor.SpoolDropped(), 1u);
  // 250 from one text and 0 from the other are added up; a count of 0 is valid and changes
  // nothing.
  EXPECT_EQ(monitor.Replayed(), 250u);
  EXPECT_EQ(monitor.ReplayHeld(), 6u);
  EXPECT_EQ(monitor.ReplayRefused(), 1u);
  // 2 + 1, the entries named in the two texts, not the number of texts.
  EXPECT_EQ(monitor.Damaged(), 3u);
  EXPECT_EQ(monitor.TornEnds(), 1u);
  EXPECT_TRUE(monitor.SpoolUnusable());
  EXPECT_EQ(Occurrences(shown, "damaged entries skipped"), 2u) << shown;
  EXPECT_EQ(Occurrences(shown, "torn end skipped"), 1u) << shown;
  EXPECT_EQ(Occurrences(shown, "in use by process 7"), 1u) << shown;
}

// The first INSERT comes before any failure and leaves no line. Of the two 'lost' renderings only
// the first is shown, as showing it clears the flag. The reason has a flag of its own, so it is
// still shown although a statement came in between.
TEST(DebugMonitor, TheStatementOfAShownInsertFailureFollowsIt) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  Send(u"INSERT ... 'stored'");
  Send(INSERT_FAILURE);
  Send(u"INSERT ... 'lost'");
  Send(u"INSERT ... 'lost'");
  Send(u"SecLog011103 database error 1146: Table 'seclog.SecLog011103' doesn't exist");
  Send(CONNECT_FAILURE);
  Send(u"SecLog011103 database error 2002: Can't connect to server on '127.0.0.1' (111)");
  const std::string shown = testing::internal::GetCapturedStderr();
  // The comparison covers the whole output, so an extra line fails it too. Failure texts come out
  // in UTF-8, and a reason's prefix is replaced by "reason: error".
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
  // Eight failures: the first five set the flag that lets their reason through, the last three
  // clear it.
  for (uint64_t failure = 0; failure < CDebugMonitor::FAILURES_SHOWN + 3; ++failure) {
    Send(CONNECT_FAILURE);
    Send(u"SecLog011103 database error 1045: Access denied");
  }
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Occurrences(shown, "  reason: error 1045: Access denied\n"), CDebugMonitor::FAILURES_SHOWN) << shown;
}

TEST(DebugMonitor, ASettingsFileTheModuleCouldNotReadIsShown) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  // Unlike a reason, this text is shown whole behind "module: ", and it needs no failure before
  // it.
  Send(std::u16string(SETTINGS_UNREADABLE_TEXT) + u"/opt/quarvelin/Config/sqlconn.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "module: sqlconn.ini exists but may not be read, so every setting is a fallback: "
            "/opt/quarvelin/Config/sqlconn.ini\n");
}

TEST(DebugMonitor, CountsTheReasonsByErrorNumber) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  // The last two both end under NO_ERROR_NUMBER: one has no digits, the other has eleven where at
  // most nine are taken. The minus sign of -1 is kept.
  for (const char16_t* reason : {u"2002: Can't connect", u"1146: Table 'seclog.SecLog011103' doesn't exist",
                                 u"2002: Can't connect", u"-1: the connection text is not host[:port]@database",
                                 u"no number", u"99999999999: too long a number"}) {
    Send(CONNECT_FAILURE);
    Send(u"SecLog011103 database error " + std::u16string(reason));
  }
  // Ends the capture, as only one can be open at a time; the text is dropped because only the map
  // is checked.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(monitor.FailureReasons(), (std::map<int32_t, uint64_t>{
                                         {CDebugMonitor::NO_ERROR_NUMBER, 2}, {-1, 1}, {1146, 1}, {2002, 2}}));
}

// A row counts as waiting behind a setting error when the reason of the
// failure before it on its own thread was one; threads interleave.
TEST(DebugMonitor, CountsRowsSpooledBehindASettingErrorByTheirThreadsReason) {
  CConsole console(false);
  CDebugMonitor monitor(console, nullptr);
  testing::internal::CaptureStderr();
  const std::u16string spooled(SPOOLED_TEXT);
  // Each round is a failure, its reason and the row spooled after it, so every row should be
  // judged by the reason sent just before it on its thread.
  const auto run = [&](const char16_t* reason, bool named) {
    for (int round = 0; round < 100; ++round) {
      Send(CONNECT_FAILURE);
      Send(reason);
      // Sent between the reason and the row to check that this text, which is only shown, leaves
      // the thread's setting error flag as it was.
      if (named && round == 0) Send(u"SecLog011103 setting error 1045: Access denied; no row reaches the database");
      Send(spooled);
    }
  };
  // Each thread gets its own copy of the lambda, but the copies refer to the same `spooled`, which
  // therefore has to outlive the joins below.
  std::thread refused(run, u"SecLog011103 database error 1045: Access denied", true);
  std::thread away(run, u"SecLog011103 database error 2003: Can't connect", false);
  std::thread unknownHost(run, u"SecLog011103 database error 2005: Unknown server host 'x'", false);
  std::thread layer(run, u"SecLog011103 database error -1: SACommand::Execute: parameter 2 has no value", false);
  for (std::thread* thread : {&refused, &away, &unknownHost, &layer}) thread->join();
  Send(INSERT_FAILURE);
  Send(u"SecLog011103 database error 1045: Access denied");
  Send(INSERT_FAILURE); // a failure after the reason clears it for the row that follows
  Send(spooled);
  const std::string shown = testing::internal::GetCapturedStderr();
  // 4 threads of 100 rows each, and the one row sent from the main thread.
  EXPECT_EQ(monitor.Spooled(), 401u);
  // Two of the four reasons count as setting errors, 100 rows each. The -1 cannot be one, as
  // reading its number stops at the sign. The main thread's row adds nothing.
  EXPECT_EQ(monitor.SpooledBehindSettingError(), 200u);
  EXPECT_EQ(Occurrences(shown, "setting error reported by the module: 1045: Access denied"), 1u) << shown;
}

TEST(DebugMonitor, TheTraceLogKeepsEveryText) {
  const std::string path = (std::filesystem::temp_directory_path() / "quarvelin-debug-monitor.log").string();
  std::filesystem::remove(path); // the log appends
  const std::regex STAMP(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z )");
  {
    // The log is declared first so that it outlives the monitor that writes to it, and the block
    // ends before the file is read.
    CTraceLog traceLog(path);
    CConsole console(false);
    CDebugMonitor monitor(console, &traceLog);
    testing::internal::CaptureStderr();
    Send(u"INSERT ... 'a'");
    Send(CONNECT_FAILURE);
    Send(u"two\nlines");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(traceLog.Finish());
  }
  std::ifstream file(path);
  std::string texts;
  for (std::string line; std::getline(file, line);) {
    // Each line starts with its UTC time, "2027-01-04T18:28:56.123Z ".
    ASSERT_GT(line.size(), 25u);
    // 24 characters of time and one space make up the 25 that are cut off before the texts are
    // compared.
    EXPECT_TRUE(std::regex_match(line.substr(0, 25), STAMP)) << line;
    texts += line.substr(25) + "\n";
  }
  // The line feed inside the third text is written as a backslash and an n, so one text stays one
  // line; a raw one would start a line without a time.
  EXPECT_EQ(texts,
            "debug INSERT ... 'a'\n"
            "debug InsertLog SecLog011103 连接数据库失败!\n"
            "debug two\\nlines\n");
  std::filesystem::remove(path);
}

TEST(TraceLog, TimesAreWrittenInUtcToTheMillisecond) {
  using namespace std::chrono;
  // The last case shows that microseconds are cut off, not rounded: rounding 59.999999 seconds up
  // would move the time into March 1. It also falls on a leap day.
  const struct {
    system_clock::time_point time;
    const char* text;
  } cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {sys_days{year{2027} / 1 / 4} + hours{18} + minutes{28} + seconds{56} + milliseconds{123},
       "2027-01-04T18:28:56.123Z"},
      {sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} + milliseconds{999} + microseconds{999},
       "2024-02-29T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(UtcTimestamp(c.time), c.text);
}

} // namespace
