// Tarnivel's settings: name/value texts in the SQLite database Zivad.db, table flag1.
#pragma once

#include <map>
#include <string>

namespace tarnivel {

// The database file in the per-user data folder.
std::string SettingsDatabasePath();

// Opens the database (creating it with table flag1 when missing) and closes it again; 0 on
// success, SQLite's error code otherwise.
int opendb();

// `value` comes in holding the default and keeps it when the setting is missing or empty.
void GetSetting(const std::string& name, std::string& value);

// Updates every row of `name`, or inserts one when there is none. True when written.
bool ModifyType(const std::string& name, const std::string& value);

// Reads every row into `settings` (a later row of a name replaces an earlier one).
bool SelectUser(std::map<std::string, std::string>& settings);

}  // namespace tarnivel
