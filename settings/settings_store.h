// Tarnivel's settings: name/value texts in the SQLite database Zivad.db, table flag1.
#pragma once

#include <map>
#include <string>

namespace tarnivel {

class Page;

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

// Reads the stored value of `name` (the last row of several; NULL reads as empty text) without
// ever creating the database. False, with `value` unchanged, when there is no database, table or
// row.
bool ReadSettingIfStored(const std::string& name, std::string& value);

// The page's requests served by the settings store.
namespace script_methods {
void save_setting(const std::string& params, const std::string& params1);
// Sends every setting to the page as one JSON object (UpdateSettings_Now).
void load_settings(Page& page);
}  // namespace script_methods

namespace prompt_requests {
// The stored value of `name`, or `default_value` when it is missing or empty.
std::string load_setting(const std::string& name, const std::string& default_value);
}  // namespace prompt_requests

}  // namespace tarnivel
