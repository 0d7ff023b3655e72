#include "tools/host/AlertWriter.h"

#include "host/FixedText.h"
#include "tools/host/AlertJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread and line numbers make every line unique, so a lost or doubled one shows. A line with
// a four-digit number is 100 bytes, so 5000 of them pass the 64 KiB flush size about seven times.
std::string LineOf(int thread, int number) {
  return "thread " + std::to_string(thread) + " line " + std::to_string(number) + " " + std::string(80, 'x') + "\n";
}

std::string ReadAll(std::FILE* pFile) {
  std::rewind(pFile);
  std::string text;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) text.append(buffer, count);
  return text;
}

// Buffered threads flush many times over; one thread writes without a buffer.
// Every line must come out whole, exactly once.
TEST(AlertWriter, LinesOfManyThreadsNeverInterleave) {
  std::FILE* pFile = std::tmpfile();
  ASSERT_NE(pFile, nullptr);
  constexpr int THREADS = 8;
  constexpr int LINES = 5000;
  {
    CAlertWriter writer(pFile);
    std::vector<std::thread> threads;
    for (int thread = 0; thread <= THREADS; ++thread) {
      threads.emplace_back([&writer, thread] {
        if (thread == THREADS) {
          for (int number = 0; number < LINES; ++number) writer.Write(LineOf(thread, number));
          return;
        }
        CAlertWriter::CThreadBuffer buffer(writer);
        for (int number = 0; number < LINES; ++number) writer.Write(LineOf(thread, number));
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(writer.Finish());
  }
  const std::string text = ReadAll(pFile);
  std::fclose(pFile);

  std::set<std::string> expected;
  for (int thread = 0; thread <= THREADS; ++thread) {
    for (int number = 0; number < LINES; ++number) expected.insert(LineOf(thread, number));
  }
  std::multiset<std::string> seen;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the output ends inside a line";
    seen.insert(text.substr(start, end - start + 1));
    start = end + 1;
  }
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin(), expected.end()));
}

TEST(AlertWriter, ABufferIsFlushedWhenItsThreadEnds) {
  std::FILE* pFile = std::tmpfile();
  ASSERT_NE(pFile, nullptr);
  CAlertWriter writer(pFile);
  {
    CAlertWriter::CThreadBuffer buffer(writer);
    writer.Write("one\n");
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(ReadAll(pFile), "") << "a small buffer waits";
    // ReadAll left the stream reading; this puts it back at the end for the write made when the
    // buffer is destroyed.
    std::fseek(pFile, 0, SEEK_END);
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(ReadAll(pFile), "one\n");
  std::fclose(pFile);
}

// Alerts become exactly their JSON lines, made in a thread's buffer (enough of
// them to flush it several times) or written directly without one.
TEST(AlertWriter, AnAlertIsWrittenAsItsJsonLine) {
  std::FILE* pFile = std::tmpfile();
  ASSERT_NE(pFile, nullptr);
  CAlertWriter writer(pFile);
  std::string expected;
  ChangeAlertPacket packet;
  std::memset(&packet, 0, sizeof packet);
  packet.LogGrade = 2;
  CopyToSlot(packet.UserId, u"CORP\\\u5F20\u4F1F");
  // No buffer exists yet, so this alert goes out directly and must stand first.
  writer.WriteAlert(packet);
  expected += AlertToJsonLine(packet);
  {
    CAlertWriter::CThreadBuffer buffer(writer);
    for (int32_t number = 0; number < 1000; ++number) {
      packet.ExtraValue = number;
      CopyToSlot(packet.ExtraText2, std::u16string(static_cast<size_t>(number % 500), u'\x01'));
      // Plain lines share the buffer with alerts, so their relative order is checked too.
      writer.Write("plain\n");
      writer.WriteAlert(packet);
      expected += "plain\n" + AlertToJsonLine(packet);
    }
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(ReadAll(pFile), expected);
  std::fclose(pFile);
}

std::string ReadPath(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// A rotation moves the file away and asks for a reopen, many times while
// buffered threads write: the file is appended to, not truncated, and every
// line comes out whole in exactly one of the files.
TEST(AlertWriter, ReopeningAfterEachMoveLosesAndSplitsNoLine) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quarvelin-rotation-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "alerts.jsonl";
  std::ofstream(path) << "earlier\n";
  constexpr int THREADS = 4;
  constexpr int LINES = 20000;
  constexpr int ROTATIONS = 20;
  {
    CAlertWriter writer(path.string());
    std::atomic<int> running{THREADS};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
      threads.emplace_back([&, thread] {
        CAlertWriter::CThreadBuffer buffer(writer);
        for (int number = 0; number < LINES; ++number) writer.Write(LineOf(thread, number));
        --running;
      });
    }
    for (int rotation = 1; rotation <= ROTATIONS || running > 0; ++rotation) {
      std::filesystem::rename(path, folder / ("alerts.jsonl." + std::to_string(rotation)));
      std::string error;
      ASSERT_TRUE(writer.Reopen(error)) << error;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(writer.Finish());
  }
  std::multiset<std::string> seen;
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string text = ReadPath(entry.path());
    ASSERT_TRUE(text.empty() || text.back() == '\n') << entry.path() << " ends inside a line";
    all += text;
  }
  std::filesystem::remove_all(folder);
  std::multiset<std::string> expected{"earlier\n"};
  for (int thread = 0; thread < THREADS; ++thread) {
    for (int number = 0; number < LINES; ++number) expected.insert(LineOf(thread, number));
  }
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\n', start);
    seen.insert(all.substr(start, end - start + 1));
    start = end + 1;
  }
  EXPECT_EQ(seen, expected);
}

TEST(AlertWriter, AFileThatCannotBeOpenedAgainKeepsTheOldOne) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quarvelin-reopen-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder / "logs");
  const std::filesystem::path path = folder / "logs" / "alerts.jsonl";
  {
    CAlertWriter writer(path.string());
    writer.Write("one\n");
    std::filesystem::rename(folder / "logs", folder / "moved");
    std::string error;
    EXPECT_FALSE(writer.Reopen(error));
    EXPECT_NE(error.find("cannot open the alerts file " + path.string() + " again"), std::string::npos) << error;
    writer.Write("two\n");
    EXPECT_TRUE(writer.Finish());
  }
  EXPECT_EQ(ReadPath(folder / "moved" / "alerts.jsonl"), "one\ntwo\n");
  std::filesystem::remove_all(folder);
}

} // namespace
