// Self-update: the installed executable is compared with the catalogue's digests, and a new
// package is downloaded into the Download folder and handed to the desktop to install.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/message_box.h"
#include "repair/downloaded_file.h"
#include "repair/progress.h"

namespace tarnivel {

// What the self-update works with: its message boxes, the desktop that opens a downloaded
// package, and the receiver of the download's progress (the view controller; may be null).
struct SelfUpdateServices {
  std::shared_ptr<platform::MessageBoxes> boxes;
  std::shared_ptr<platform::Desktop> desktop;
  ProGress* progress = nullptr;
};

// Compares the installed executable with every entry of the catalogue's own application, asks
// the user when an update is needed, and starts the downloads. A silent check says nothing when
// everything is current.
void check_update(const SelfUpdateServices& services, bool silent);

// Starts one download of an update package and returns at once. `md5` and `sha256` are the
// record's digests (a record of a "detect" element carries the executable's MD5 instead).
void UpdateSelf(const SelfUpdateServices& services, const std::string& url, const std::string& md5,
                const std::string& sha256 = {});

// The digests an update record gives for its package; empty where it gives none (a record of a
// "detect" element describes the installed executable, not the package).
struct UpdatePackageDigests {
  std::string md5;
  std::string sha256;
};
// Whether a downloaded update package may be opened: every digest the record gives matches, and
// one of them is the package's MD5; or, for a record without it, the catalogue was verified
// against the bank's signing key and the package came over HTTPS.
bool MayOpenUpdatePackage(const UpdatePackageDigests& digests, const DownloadedFile& file,
                          bool catalogue_verified);

// The installed executable examined for a catalogue entry whose local name is `local`: the
// deployment template with "{local}" replaced.
std::string InstalledExecutableFor(const std::string& local);
// Replaces the deployment template (the headless driver's --installed-executable); empty text
// restores it.
void SetInstalledExecutableTemplate(std::string path_template);

namespace script_methods {
// A silent check for "1", a check that also says when everything is current otherwise.
void check_update(const SelfUpdateServices& services, const std::string& params);
}  // namespace script_methods

}  // namespace tarnivel
