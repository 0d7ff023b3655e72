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
  constexpr unsigned THREADS = 8;
  constexpr size_t TURNS = 3000;
  constexpr size_t ROWS_PER_TURN = 16;
  constexpr size_t WARMUP = 2;
  constexpr unsigned FORMS = 3;
  std::vector<unsigned> turnForms;
  for (size_t nTurn = 0; nTurn < TURNS; ++nTurn) turnForms.push_back(static_cast<unsigned>(nTurn % FORMS));
  const size_t nRows = TURNS * ROWS_PER_TURN + FORMS * THREADS * WARMUP;

  auto writes = std::make_unique<std::atomic<unsigned>[]>(nRows);
  auto wrongForm = std::make_unique<std::atomic<unsigned>[]>(nRows);
  std::atomic<size_t> nTurnRowsDone{0};
  std::atomic<size_t> nEarlyStarts{0};
  std::vector<bench::WriterFactory> factories;
  for (unsigned nForm = 0; nForm < FORMS; ++nForm) {
    factories.push_back([&, nForm](unsigned) -> bench::RowWriter {
      return [&, nForm](size_t nRow) {
        ASSERT_LT(nRow, nRows);
        if (nRow < TURNS * ROWS_PER_TURN) {
          const size_t nTurn = nRow / ROWS_PER_TURN;
          if (turnForms[nTurn] != nForm) ++wrongForm[nRow];
          if (nTurnRowsDone.load() < nTurn * ROWS_PER_TURN) ++nEarlyStarts;
          ++writes[nRow];
          ++nTurnRowsDone;
        } else {
          ++writes[nRow];
        }
      };
    });
  }

  const std::vector<bench::TurnTiming> timings = bench::RunTurns(THREADS, turnForms, ROWS_PER_TURN, WARMUP, factories);

  ASSERT_EQ(timings.size(), TURNS);
  size_t nMissedOrTwice = 0, nWrongForm = 0;
  for (size_t nRow = 0; nRow < nRows; ++nRow) {
    nMissedOrTwice += writes[nRow].load() != 1;
    nWrongForm += wrongForm[nRow].load();
  }
  EXPECT_EQ(nMissedOrTwice, 0u);
  EXPECT_EQ(nWrongForm, 0u);
  EXPECT_EQ(nEarlyStarts.load(), 0u);
  for (size_t nTurn = 0; nTurn < TURNS; ++nTurn) {
    EXPECT_EQ(timings[nTurn].m_nForm, turnForms[nTurn]);
    EXPECT_EQ(timings[nTurn].m_latencies.size(), ROWS_PER_TURN);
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
