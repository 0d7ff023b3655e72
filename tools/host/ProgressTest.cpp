/*
 * Checks the exact text FormatProgress returns for single states of the line, with no console or
 * thread involved.
 */
#include "tools/host/Progress.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, ShowsFailuresAndForAKnownTotalTheShareAndTimeLeft) {
  struct Case {
    uint64_t messages, failures, total;
    double seconds;
    const char* line;
  };
  // At 250 messages/s the 750 still missing from 1000 take 3.0 s; with no message yet there is no
  // rate to divide by.
  const Case cases[] = {
      {500, 3, 0, 2.0, "500 messages, 3 failures, 250 messages/s, 2.0 s"},
      {250, 0, 1000, 1.0, "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s, ETA 3.0 s"},
      {0, 0, 1000, 0.0, "0/1000 messages (0.0%), 0 failures, 0 messages/s, 0.0 s, ETA unknown"},
      {1000, 1000, 1000, 4.0, "1000/1000 messages (100.0%), 1000 failures, 250 messages/s, 4.0 s, ETA 0.0 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProgress(c.messages, c.failures, c.total, c.seconds), c.line);
}

} // namespace
