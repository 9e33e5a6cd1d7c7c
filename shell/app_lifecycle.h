// What happens when the window closes, kept apart from GTK so that it runs the same everywhere.
#pragma once

#include <string>

namespace tarnivel {

// The "close" row of the settings as last read when the window closed; "1" until then. Kept for
// the page's settings, nothing decides on it.
extern std::string closeBouuon;

// The window has closed: releases every SKF driver binding, reads the "close" row and answers
// whether the application quits (always).
bool applicationShouldTerminateAfterLastWindowClosed();

// Reads the type of the "close" row into closeBouuon; no database, table or row leaves it as it
// is. Never creates the database.
void ReadCloseFlag();

}  // namespace tarnivel
