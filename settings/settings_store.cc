/*
 * Keeps settings as name/type text rows of table flag1 in a SQLite file. Every public operation
 * takes g_database_mutex, opens its own connection and works through prepared statements that are
 * released on return, so calls share nothing but the file. Writers update every row of a name or
 * insert one, and readers take the last row of a name. The script and prompt entry points at the
 * end wrap ModifyType, SelectUser and GetSetting for the page.
 */
#include "settings/settings_store.h"

#include <json/writer.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "base/paths.h"
#include "base/sqlite_handles.h"
#include "page/page.h"
#include "page/page_call.h"

namespace tarnivel {
namespace {

// One lock for every operation, from opening the database to closing it: USB watcher threads
// write "keytype" while the main thread reads and writes other rows.
std::mutex g_database_mutex;

// How long an operation waits for another process that holds the database locked.
constexpr int kBusyTimeoutMs = 3000;

using Database = SqliteDatabasePtr;
using Statement = SqliteStatementPtr;

// Opens the database for one operation. The caller holds g_database_mutex.
int OpenDatabase(Database& database) {
  sqlite3* handle = nullptr;
  int status = sqlite3_open_v2(SettingsDatabasePath().c_str(), &handle,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is owned before the status is checked, since SQLite can return a connection even
  // when opening fails, and it must be released either way.
  database.reset(handle);
  if (status != SQLITE_OK) return status;
  // Waits up to 3000 ms on a lock held by another process before a statement fails as busy.
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  // Each open makes sure flag1 exists, so reads of a new file find an empty table rather than an
  // error; the status of this statement is the result.
  return sqlite3_exec(handle,
                      "CREATE TABLE IF NOT EXISTS flag1 "
                      "(id INTEGER PRIMARY KEY, name TEXT, type TEXT);",
                      nullptr, nullptr, nullptr);
}

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  return Statement(statement);
}

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  // The explicit length keeps the whole text, NULs included, and SQLITE_TRANSIENT makes SQLite
  // copy it, so the string need not outlive the call.
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

// The whole value of a text column; NULL reads as empty text.
std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  // The byte count is read after the text pointer, so it measures that UTF-8 text and embedded
  // NULs survive.
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Counts the rows of `name`, printing the count row as diagnostics. A failed count reads as 0.
int CountRows(sqlite3* db, const std::string& name) {
  Statement count = Prepare(db, "SELECT count(*) FROM flag1 WHERE name = ?1;");
  if (!count || !BindText(count.get(), 1, name) || sqlite3_step(count.get()) != SQLITE_ROW) {
    return 0;
  }
  for (int column = 0; column < sqlite3_column_count(count.get()); ++column) {
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(count.get(), column));
    std::printf("GetRowCnts %s = %s\n", sqlite3_column_name(count.get(), column),
                value != nullptr ? value : "NULL");
  }
  std::printf("\n");
  return sqlite3_column_int(count.get(), 0);
}

}  // namespace

std::string SettingsDatabasePath() {
  return paths::DataDir() + "/Zivad.db";
}

// Only creates the file and table when missing; the connection is released again as database
// leaves scope.
int opendb() {
  std::lock_guard lock(g_database_mutex);
  Database database;
  return OpenDatabase(database);
}

void GetSetting(const std::string& name, std::string& value) {
  std::lock_guard lock(g_database_mutex);
  Database database;
  if (OpenDatabase(database) != SQLITE_OK) return;
  Statement select = Prepare(database.get(), "SELECT type FROM flag1 WHERE name = ?1;");
  if (!select || !BindText(select.get(), 1, name)) return;
  std::string found;
  while (sqlite3_step(select.get()) == SQLITE_ROW) found = ColumnText(select.get(), 0);
  // No row, or an empty or NULL value, leaves the caller's default in value.
  if (!found.empty()) value = std::move(found);
}

bool ModifyType(const std::string& name, const std::string& value) {
  std::lock_guard lock(g_database_mutex);
  Database database;
  if (OpenDatabase(database) != SQLITE_OK) return false;
  // The count picks the statement: with rows present the UPDATE rewrites all of them, with none a
  // single row is inserted.
  const bool exists = CountRows(database.get(), name) > 0;
  Statement write =
      Prepare(database.get(), exists ? "UPDATE flag1 SET type = ?2 WHERE name = ?1;"
                                     : "INSERT INTO flag1 (name, type) VALUES (?1, ?2);");
  return write && BindText(write.get(), 1, name) && BindText(write.get(), 2, value) &&
         sqlite3_step(write.get()) == SQLITE_DONE;
}

bool ReadSettingIfStored(const std::string& name, std::string& value) {
  std::lock_guard lock(g_database_mutex);
  sqlite3* handle = nullptr;
  // Read-only without CREATE: a missing file fails here and returns false, so this reader never
  // makes the database.
  const int opened =
      sqlite3_open_v2(SettingsDatabasePath().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  Database database(handle);
  if (opened != SQLITE_OK) return false;
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  // A missing table makes preparing fail, which also returns false.
  Statement select = Prepare(database.get(), "SELECT type FROM flag1 WHERE name IS ?1;");
  if (!select || !BindText(select.get(), 1, name)) return false;
  bool found = false;
  // Of several rows the last one counts, as when all settings are read.
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    value = ColumnText(select.get(), 0);
    found = true;
  }
  return found;
}

bool SelectUser(std::map<std::string, std::string>& settings) {
  std::lock_guard lock(g_database_mutex);
  Database database;
  if (OpenDatabase(database) != SQLITE_OK) return false;
  Statement select = Prepare(database.get(), "SELECT name, type FROM flag1;");
  if (!select) return false;
  std::map<std::string, std::string> rows;
  int status;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    rows[ColumnText(select.get(), 0)] = ColumnText(select.get(), 1);
  }
  // Anything but SQLITE_DONE means the scan broke off; rows were collected apart, so settings
  // stays untouched then.
  if (status != SQLITE_DONE) return false;
  // Names already in settings but not stored keep their entries.
  for (auto& [name, type] : rows) settings[name] = std::move(type);
  return true;
}

namespace script_methods {

void save_setting(const std::string& params, const std::string& params1) {
  ModifyType(params, params1);
}

void load_settings(Page& page) {
  std::map<std::string, std::string> settings;
  SelectUser(settings);
  Json::Value object(Json::objectValue);
  for (const auto& [name, value] : settings) object[name] = value;
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  page.Perform(PageCall("UpdateSettings_Now").Code(Json::writeString(writer, object)).Script());
}

}  // namespace script_methods

namespace prompt_requests {

std::string load_setting(const std::string& name, const std::string& default_value) {
  // Starts from the default, which GetSetting overwrites only with a stored non-empty value.
  std::string value = default_value;
  GetSetting(name, value);
  return value;
}

}  // namespace prompt_requests

}  // namespace tarnivel
