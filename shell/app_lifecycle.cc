#include "shell/app_lifecycle.h"

#include <sqlite3.h>

#include <memory>

#include "local/settings_store.h"
#include "ukey/skf_provider.h"

namespace tarnivel {
namespace {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Waits this long for a key watcher that is writing "keytype" at the same moment.
constexpr int kBusyTimeoutMs = 3000;

int ColumnIndex(sqlite3_stmt* statement, const char* name) {
  for (int column = 0; column < sqlite3_column_count(statement); ++column) {
    if (sqlite3_stricmp(sqlite3_column_name(statement, column), name) == 0) return column;
  }
  return -1;
}

}  // namespace

std::string closeBouuon = "1";

void ReadCloseFlag() {
  sqlite3* handle = nullptr;
  const int opened =
      sqlite3_open_v2(SettingsDatabasePath().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(handle);
  if (opened != SQLITE_OK) return;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "select * from flag1 where name is 'close';", -1, &raw,
                         nullptr) != SQLITE_OK) {
    return;
  }
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
  const int type_column = ColumnIndex(statement.get(), "type");
  if (type_column < 0) return;
  // Of several rows the last one counts, as when all settings are read.
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    const auto* text =
        reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), type_column));
    closeBouuon = text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(
                                                          statement.get(), type_column)))
                                  : std::string();
  }
}

bool applicationShouldTerminateAfterLastWindowClosed() {
  DisposeSkfProviders(SkfDisposal::kReleaseAll);
  ReadCloseFlag();
  return true;
}

}  // namespace tarnivel
