// State the repair queue shares with the self-update.
#pragma once

#include <optional>
#include <string>

#include "repair/byte_buffer.h"

namespace tarnivel {

// Set while a package download started by the repair queue or the self-update runs; only a
// download that starts while it is clear reports progress. Main thread only.
extern bool g_fixing;

// The folder component packages are saved in: "packages" in the per-user data folder.
std::string PackagesDir();

// Saves `body` atomically in `dir` as the bare file name of `suggested_name` (any leading folders
// dropped), replacing a file of that name. Returns the saved name, or nothing when the name is
// empty, "." or ".." or the file could not be written.
std::optional<std::string> SaveDownloadedFile(const std::string& dir, const ByteBuffer& body,
                                              const std::string& suggested_name);

// SaveDownloadedFile into PackagesDir().
std::optional<std::string> SavePackage(const ByteBuffer& body, const std::string& suggested_name);

}  // namespace tarnivel
