/*
 * Checks how a status text is cut to a width, then runs one fixed sequence of status and message
 * calls per style and compares the bytes captured from standard error.
 */
#include "tools/host/Console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Console, AStatusLineIsCutToTheWidthAtAFieldWhereItCan) {
  // 71 characters long. One column stays free, so 71 columns leave room for 70 and the last field
  // goes, down to 60 characters.
  const std::string line = "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s, ETA 3.0 s";
  const struct {
    unsigned columns;
    const char* shown;
  } cases[] = {
      {200, "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s, ETA 3.0 s"},
      {72, "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s, ETA 3.0 s"}, // 71 fit in 72
      {71, "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s"},
      {64, "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s"},
      {40, "250/1000 messages (25.0%), 0 failures"},
      {20, "250/1000 messages ("}, // no field fits: cut at the width
      {2, "2"},
      {1, ""},
      {0, "250/1000 messages (25.0%), 0 failures, 250 messages/s, 1.0 s, ETA 3.0 s"}, // unknown: 80
  };
  for (const auto& c : cases) EXPECT_EQ(FitToWidth(line, c.columns), c.shown) << c.columns;
}

unsigned TwentyColumns() { return 20; }

// The first status has 23 characters where 19 fit, so it is cut at its comma to 13; the shorter
// second one must then wipe what the first left behind.
std::string Drawn(StatusStyle style) {
  CConsole console(style, TwentyColumns);
  testing::internal::CaptureStderr();
  console.Status("a long status, cut here");
  console.Status("short");
  console.Line("message");
  console.Status("again");
  console.EndStatus();
  return testing::internal::GetCapturedStderr();
}

// Messages never run into the status line; a terminal without escape codes
// gets carriage returns and spaces only, a file gets the messages alone.
TEST(Console, TheStatusLineIsDrawnAsTheTerminalCanTakeIt) {
  EXPECT_EQ(Drawn(StatusStyle::Ansi), "\r\033[Ka long status\r\033[Kshort\r\033[Kmessage\n\r\033[Kagain\r\033[K");
  // Eight spaces after "short" cover the rest of the 13 columns drawn before; the text is then
  // written again so that the cursor ends right behind it.
  EXPECT_EQ(Drawn(StatusStyle::Plain), "\ra long status"
                                       "\rshort        \rshort"
                                       "\r     \rmessage\n"
                                       "\ragain"
                                       "\r     \r");
  EXPECT_EQ(Drawn(StatusStyle::None), "message\n");
}

} // namespace
