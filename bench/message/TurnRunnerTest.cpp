#include "bench/message/TurnRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Many short turns on more threads than most machines have cores: the shape in
// which a lost wake-up at a meeting stops the run. Every row must be written
// once, by the form its turn names, and no row of a turn may start before every
// row of the turn before it has ended.
TEST(TurnRunner, TurnsFollowOneAnotherAndWriteEveryRowOnce) {
  constexpr unsigned kThreads = 8;
  constexpr size_t kTurns = 3000;
  constexpr size_t kRowsPerTurn = 16;
  constexpr size_t kWarmup = 2;
  constexpr unsigned kForms = 3;
  std::vector<unsigned> turnForms;
  for (size_t nTurn = 0; nTurn < kTurns; ++nTurn) turnForms.push_back(static_cast<unsigned>(nTurn % kForms));
  const size_t nRows = kTurns * kRowsPerTurn + kForms * kThreads * kWarmup;

  auto writes = std::make_unique<std::atomic<unsigned>[]>(nRows);
  auto wrongForm = std::make_unique<std::atomic<unsigned>[]>(nRows);
  std::atomic<size_t> nTurnRowsDone{0};
  std::atomic<size_t> nEarlyStarts{0};
  std::vector<bench::WriterFactory> factories;
  for (unsigned nForm = 0; nForm < kForms; ++nForm) {
    factories.push_back([&, nForm](unsigned) -> bench::RowWriter {
      return [&, nForm](size_t nRow) {
        ASSERT_LT(nRow, nRows);
        if (nRow < kTurns * kRowsPerTurn) {
          const size_t nTurn = nRow / kRowsPerTurn;
          if (turnForms[nTurn] != nForm) ++wrongForm[nRow];
          if (nTurnRowsDone.load() < nTurn * kRowsPerTurn) ++nEarlyStarts;
          ++writes[nRow];
          ++nTurnRowsDone;
        } else {
          ++writes[nRow];
        }
      };
    });
  }

  const std::vector<bench::TurnTiming> timings = bench::RunTurns(kThreads, turnForms, kRowsPerTurn, kWarmup, factories);

  ASSERT_EQ(timings.size(), kTurns);
  size_t nMissedOrTwice = 0, nWrongForm = 0;
  for (size_t nRow = 0; nRow < nRows; ++nRow) {
    nMissedOrTwice += writes[nRow].load() != 1;
    nWrongForm += wrongForm[nRow].load();
  }
  EXPECT_EQ(nMissedOrTwice, 0u);
  EXPECT_EQ(nWrongForm, 0u);
  EXPECT_EQ(nEarlyStarts.load(), 0u);
  for (size_t nTurn = 0; nTurn < kTurns; ++nTurn) {
    EXPECT_EQ(timings[nTurn].m_nForm, turnForms[nTurn]);
    EXPECT_EQ(timings[nTurn].m_latencies.size(), kRowsPerTurn);
  }
}

// A thread that fails keeps meeting the others, so the run ends and the
// failure comes back to the caller instead of the others waiting for it.
TEST(TurnRunner, FailureOfOneThreadEndsTheRunAndIsRethrown) {
  std::vector<bench::WriterFactory> factories{[](unsigned) -> bench::RowWriter {
    return [](size_t nRow) {
      if (nRow == 44) throw std::runtime_error("row 44 refused");
    };
  }};
  const std::vector<unsigned> turnForms(20, 0);
  try {
    bench::RunTurns(4, turnForms, 8, 1, factories);
    FAIL() << "the failure was not rethrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "row 44 refused");
  }
}

} // namespace
