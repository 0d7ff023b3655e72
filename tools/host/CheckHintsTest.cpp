#include "tools/host/CheckHints.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckHints, KnownErrorsSayWhatToDoOthersSayThereIsNoHint) {
  HintContext installed;
  installed.schemaPath = "/opt/quarvelin/share/quarvelin/sql/seclog.sql";
  const struct {
    int32_t error;
    HintContext context;
    const char* expected; // the whole hint, or the part that matters
  } cases[] = {
      {1146, installed,
       "apply /opt/quarvelin/share/quarvelin/sql/seclog.sql (mariadb < /opt/quarvelin/share/quarvelin/sql/seclog.sql)"},
      {1054, HintContext{}, "compare the table with sql/seclog.sql"},
      {1227, HintContext{}, "no hint for this error: see its text, and the server's error log"},
      {-1, HintContext{}, "no hint for this error"},
      {0, HintContext{}, "no hint for this error"},
      {1045, HintContext{"sql/seclog.sql", true, false}, "; the settings give no user"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(HintForError(c.error, c.context).find(c.expected), std::string::npos)
        << c.error << ": " << HintForError(c.error, c.context);
  }
  EXPECT_EQ(HintForError(1054, HintContext{}).find("; "), std::string::npos) << "no login note on a table error";
}

} // namespace
