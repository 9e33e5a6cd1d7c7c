// Owner types for SQLite handles.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace tarnivel {

// sqlite3_close_v2 lets the connection linger until its unfinalized statements are finalized, so
// destruction order against SqliteStatementPtr does not matter.
struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDatabasePtr = std::unique_ptr<sqlite3, SqliteClose>;

struct SqliteFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatementPtr = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

}  // namespace tarnivel
