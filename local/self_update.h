// Self-update: the installed executable is compared with the catalogue's digests, and a new
// package is downloaded into the Download folder and handed to the desktop to install.
#pragma once

#include <string>

namespace tarnivel {

// Compares the installed executable with every entry of the catalogue's own application, asks
// the user when an update is needed, and starts the downloads. A silent check says nothing when
// everything is current.
void check_update(bool silent);

// Starts one download of an update package and returns at once.
void UpdateSelf(const std::string& url, const std::string& md5);

// The installed executable examined for a catalogue entry whose local name is `local`: the
// deployment template with "{local}" replaced.
std::string InstalledExecutableFor(const std::string& local);
// Replaces the deployment template (the headless driver's --installed-executable); empty text
// restores it.
void SetInstalledExecutableTemplate(std::string path_template);

}  // namespace tarnivel
