/*
 * Tests the SQLite settings store. ModifyType writes a name and its "type" value into table flag1,
 * GetSetting fills in one value over a caller's default, SelectUser collects every row into a map,
 * and opendb returns an SQLite result code. The helpers open the same file with raw SQLite, so the
 * tests check what is really on disk rather than trusting the store's own reads. The cases cover
 * byte-exact round trips, empty values, writers on several threads, and failing storage: a
 * non-database file, a read-only file, a file blocking the data folder, and a lock held by another
 * process.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/sqlite_handles.h"
#include "base/unique_fd.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

// Rows of `name` as (type) texts, read straight from the file.
std::vector<std::string> RowsNamed(const std::string& name) {
  // The file is opened read-only, so a check never creates the database. Every matching row is
  // returned, so a duplicate row would show up as a second element.
  sqlite3* handle = nullptr;
  const int opened =
      sqlite3_open_v2(SettingsDatabasePath().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  // The handle is wrapped before the result is checked, because SQLite can hand back a connection
  // even when opening fails, and that connection still has to be closed.
  const SqliteDatabasePtr db(handle);
  std::vector<std::string> rows;
  if (opened == SQLITE_OK) {
    sqlite3_stmt* prepared = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT type FROM flag1 WHERE name = ?1", -1, &prepared, nullptr);
    const SqliteStatementPtr statement(prepared);
    // SQLITE_TRANSIENT makes SQLite copy the name, so the binding does not depend on `name`
    // staying alive.
    sqlite3_bind_text(statement.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
      // A NULL value is shown as "<NULL>", so it is never confused with a stored empty string.
      rows.emplace_back(text != nullptr ? text : "<NULL>");
    }
  }
  return rows;
}

std::string Setting(const std::string& name, const std::string& default_value) {
  // Starting from the default means a value that GetSetting leaves unchanged reads back as that
  // default.
  std::string value = default_value;
  GetSetting(name, value);
  return value;
}

// Holds an exclusive transaction on the settings database from `ready` until a byte comes on
// `release`.
void HoldExclusiveLock(int ready, int release) {
  sqlite3* handle = nullptr;
  sqlite3_open(SettingsDatabasePath().c_str(), &handle);
  const SqliteDatabasePtr db(handle);
  // The UPDATE after BEGIN EXCLUSIVE means the write lock is really taken before "ready" is
  // signalled. The ROLLBACK at the end discards 'held', so flag1 comes back unchanged.
  sqlite3_exec(db.get(), "BEGIN EXCLUSIVE; UPDATE flag1 SET type = 'held';", nullptr, nullptr,
               nullptr);
  char byte = 1;
  (void)!write(ready, &byte, 1);
  (void)!read(release, &byte, 1);
  sqlite3_exec(db.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
}

class SettingsStore : public ::testing::Test {
 protected:
  // Each test gets a fresh home, and with it a database path with nothing in it yet.
  testing::TempHome home_;
};

// The second write updates the same row in place: RowsNamed shows a single "2", not two rows.
TEST_F(SettingsStore, FirstWriteInsertsAndSecondUpdatesTheSameRow) {
  EXPECT_EQ(opendb(), SQLITE_OK);
  EXPECT_TRUE(RowsNamed("lang").empty());
  EXPECT_TRUE(ModifyType("lang", "1"));
  EXPECT_EQ(RowsNamed("lang"), std::vector<std::string>{"1"});
  EXPECT_TRUE(ModifyType("lang", "2"));
  EXPECT_EQ(RowsNamed("lang"), std::vector<std::string>{"2"});
  EXPECT_EQ(Setting("lang", "0"), "2");
}

TEST_F(SettingsStore, ValuesComeBackExactly) {
  // The values cover quotes, '%', backslashes, SQL-shaped text, multibyte text, a 200-byte and a 1
  // MiB (1 << 20 = 1048576 bytes) string, and a newline. Each is checked through both GetSetting
  // and SelectUser.
  const std::string values[] = {
      "it's",
      "100%",
      "back\\slash",
      "\"quoted\"",
      "'; DROP TABLE flag1; --",
      "中文 值",
      std::string(200, 'x'),
      std::string(1 << 20, 'y'),
      "line\nbreak",
  };
  for (const std::string& value : values) {
    ASSERT_TRUE(ModifyType("k", value));
    EXPECT_EQ(Setting("k", "default"), value);
    std::map<std::string, std::string> all;
    ASSERT_TRUE(SelectUser(all));
    EXPECT_EQ(all["k"], value);
  }
  // Names are bound too: a name full of SQL stays a name.
  ASSERT_TRUE(ModifyType("x' OR '1'='1", "v"));
  EXPECT_EQ(Setting("x' OR '1'='1", "d"), "v");
  // "k" still holds its last value, so neither the SQL-shaped value nor the SQL-shaped name
  // touched other rows.
  EXPECT_EQ(Setting("k", "d"), "line\nbreak");
}

TEST_F(SettingsStore, EmptyOrMissingValueReadsAsTheDefault) {
  EXPECT_EQ(Setting("absent", "d"), "d");
  ASSERT_TRUE(ModifyType("empty", ""));
  EXPECT_EQ(Setting("empty", "d"), "d");
  // The row really holds an empty string. GetSetting alone turns it into the default.
  EXPECT_EQ(RowsNamed("empty"), std::vector<std::string>{""});
}

TEST_F(SettingsStore, LoadSettingsSendsAllRowsAsAnObject) {
  std::map<std::string, std::string> all;
  ASSERT_TRUE(SelectUser(all));
  // An empty store still reads successfully and gives an empty map.
  EXPECT_TRUE(all.empty());
  ModifyType("a", "1");
  ModifyType("b", "x\"y");
  ASSERT_TRUE(SelectUser(all));
  EXPECT_EQ(all, (std::map<std::string, std::string>{{"a", "1"}, {"b", "x\"y"}}));
}

// Four threads each write 40 distinct names and also overwrite the shared "keytype". The result
// must be 4 × 40 + 1 = 161 names, and "keytype" must still be a single row.
TEST_F(SettingsStore, ConcurrentWritersAndReadersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kWritesPerThread = 40;
  std::atomic<bool> writing{true};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kWritesPerThread; ++i) {
        EXPECT_TRUE(
            ModifyType("thread" + std::to_string(t) + "_" + std::to_string(i), std::to_string(i)));
        EXPECT_TRUE(ModifyType("keytype", std::to_string(t)));
      }
    });
  }
  int reads = 0;
  // The stopper joins the writers off the main thread, so the main thread keeps reading "keytype"
  // for the whole time writes are under way.
  std::thread stopper([&] {
    for (auto& writer : writers) writer.join();
    writing = false;
  });
  while (writing) {
    // A read gives either the default "none" or a thread number, never an empty string.
    EXPECT_NE(Setting("keytype", "none"), "");
    ++reads;
  }
  stopper.join();
  std::map<std::string, std::string> all;
  ASSERT_TRUE(SelectUser(all));
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kWritesPerThread + 1));
  EXPECT_EQ(RowsNamed("keytype").size(), 1u);
  EXPECT_GT(reads, 0);
}

// A file that is not a database makes opening fail. Reads give defaults, writes and SelectUser
// report failure, and the file keeps its exact bytes.
TEST_F(SettingsStore, NotADatabaseGivesDefaultsAndStaysUntouched) {
  const std::string garbage = "this is not an SQLite database, just text that must survive";
  testing::WriteFile(SettingsDatabasePath(), garbage);
  EXPECT_NE(opendb(), SQLITE_OK);
  EXPECT_EQ(Setting("lang", "0"), "0");
  EXPECT_FALSE(ModifyType("lang", "2"));
  std::map<std::string, std::string> all;
  EXPECT_FALSE(SelectUser(all));
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(testing::ReadFile(SettingsDatabasePath()), garbage);
}

TEST_F(SettingsStore, ReadOnlyDatabaseStillReads) {
  // Root writes regardless of file permissions, so the read-only case cannot be set up.
  if (geteuid() == 0) GTEST_SKIP() << "root writes through file permissions";
  ASSERT_TRUE(ModifyType("lang", "1"));
  // Mode 0400 leaves only read permission for the owner.
  chmod(SettingsDatabasePath().c_str(), 0400);
  EXPECT_EQ(Setting("lang", "0"), "1");
  EXPECT_FALSE(ModifyType("lang", "2"));
  EXPECT_EQ(Setting("lang", "0"), "1");
}

TEST_F(SettingsStore, UnwritableDataFolderGivesDefaults) {
  // The per-user data folder's place is taken by a file, so the database cannot be created.
  testing::WriteFile(home_.root() + "/data/Tarnivel", "not a folder");
  EXPECT_EQ(Setting("lang", "0"), "0");
  EXPECT_FALSE(ModifyType("lang", "2"));
}

TEST_F(SettingsStore, DatabaseLockedByAnotherProcessFailsWithoutHanging) {
  ASSERT_TRUE(ModifyType("lang", "1"));
  // Two pipes sequence the processes: "ready" tells the parent the child holds the lock, and
  // "release" tells the child to roll back.
  int ready_ends[2], release_ends[2];
  ASSERT_EQ(pipe(ready_ends), 0);
  const UniqueFd ready[2] = {UniqueFd(ready_ends[0]), UniqueFd(ready_ends[1])};
  ASSERT_EQ(pipe(release_ends), 0);
  const UniqueFd release[2] = {UniqueFd(release_ends[0]), UniqueFd(release_ends[1])};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HoldExclusiveLock(ready[1].get(), release[0].get());
    // _exit ends the child without running atexit handlers or static destructors, leaving the
    // temporary home and test output to the parent.
    _exit(0);
  }
  char byte = 0;
  // Blocking until the child's byte arrives guarantees the lock is held before the store is tried.
  ASSERT_EQ(read(ready[0].get(), &byte, 1), 1);
  // Both the write and the read must fail and return rather than block, so the read gives the
  // default "0" instead of the stored "1".
  EXPECT_FALSE(ModifyType("lang", "2"));
  EXPECT_EQ(Setting("lang", "0"), "0");
  (void)!write(release[1].get(), &byte, 1);
  waitpid(child, nullptr, 0);
  // After release, the child's 'held' update was rolled back, so the earlier "1" reads again.
  EXPECT_EQ(Setting("lang", "0"), "1");
}

}  // namespace
}  // namespace tarnivel
