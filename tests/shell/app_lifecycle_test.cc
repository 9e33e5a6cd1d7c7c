// Closing the window: the "close" row is read into closeBouuon, and the application quits.
#include "shell/app_lifecycle.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/sqlite_handles.h"
#include "settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace tarnivel::testing {
namespace {

// Each step is asserted. A failed assertion ends only this helper, and the wrapper still closes
// the handle.
void Execute(const std::string& sql) {
  sqlite3* handle = nullptr;
  const int opened = sqlite3_open(SettingsDatabasePath().c_str(), &handle);
  const SqliteDatabasePtr db(handle);
  ASSERT_EQ(opened, SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// With no database or no flag1 table, closeBouuon keeps "1". The last 'close' row wins, so ('0',
// '7') gives "7". A NULL type gives an empty string, and names match by case, so 'Close' is
// ignored.
TEST(CloseFlag, ReadsTheLastCloseRowAndKeepsTheValueOtherwise) {
  const struct {
    const char* setup;  // run on a database that has table flag1; nullptr: no database at all
    const char* expected;
  } cases[] = {
      {nullptr, "1"},
      {"", "1"},
      {"INSERT INTO flag1 (name, type) VALUES ('close', '0');", "0"},
      {"INSERT INTO flag1 (name, type) VALUES ('close', '0'), ('close', '7');", "7"},
      {"INSERT INTO flag1 (name, type) VALUES ('close', NULL);", ""},
      {"INSERT INTO flag1 (name, type) VALUES ('Close', '0'), ('lang', '0');", "1"},
      {"DROP TABLE flag1;", "1"},
  };
  for (const auto& c : cases) {
    TempHome home;
    if (c.setup != nullptr) {
      ASSERT_EQ(opendb(), 0);
      Execute(c.setup);
    }
    // closeBouuon is a global, so it is reset before each case.
    closeBouuon = "1";
    EXPECT_TRUE(applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(closeBouuon, c.expected) << (c.setup ? c.setup : "no database");
    if (c.setup == nullptr) {
      // Reading the close flag without a database must not create the database file.
      EXPECT_FALSE(FileExists(SettingsDatabasePath()));
    }
  }
  // Restored so tests that run later start from the same value.
  closeBouuon = "1";
}

}  // namespace
}  // namespace tarnivel::testing
