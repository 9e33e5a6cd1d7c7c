#include "update/self_update.h"

#include <glib.h>

#include <mutex>

#include "base/paths.h"
#include "catalogue/catalogue.h"
#include "platform/desktop.h"
#include "probes/system_probes.h"
#include "repair/downloaded_file.h"
#include "repair/downloader.h"
#include "repair/repair_queue.h"
#include "tarnivel/deployment.h"
#include "update/message_boxes.h"

namespace tarnivel {
namespace {

std::mutex g_template_mutex;
std::string g_installed_executable_template = deployment::kInstalledExecutable;

// The first entry whose executable is missing or differs decides; later ones are not examined.
bool UpdateNeeded() {
  for (const st_entry_info& entry : g_XMLinfo.m_appEntries) {
    const std::string executable = InstalledExecutableFor(entry.local);
    if (!FindFile(executable) || getFileMD5WithPath(executable) != entry.md5) return true;
  }
  return false;
}

void DownloadEveryUpdatePackage(const SelfUpdateServices& services) {
  for (const st_download_info& download : g_XMLinfo.m_appDownloads) {
    UpdateSelf(services, download.url, download.md5, download.sha256);
  }
}

// A record made from a "detect" element carries the digest of the installed executable, not of
// the package: only records of "installer" elements can vouch for the downloaded bytes.
bool DigestDescribesPackage(const std::string& url, const std::string& md5) {
  if (md5.empty()) return false;
  for (const st_entry_info& entry : g_XMLinfo.m_appEntries) {
    if (entry.remote == url && entry.md5 == md5) return false;
  }
  return true;
}

void EndUpdateDownload(platform::MessageBoxes& boxes, bool failed) {
  if (failed) ShowUpdateBox(boxes, UpdateBox::kUpdateFailed);
  g_fixing = false;
}

// Saves the package into the Download folder and hands it to the desktop when the catalogue
// vouches for it. True when the package was handed over.
bool DeliverUpdatePackage(platform::Desktop& desktop, const DownloadedFile& file,
                          const std::string& suggested_name, const UpdatePackageDigests& digests) {
  if (!MayOpenUpdatePackage(digests, file, CatalogueSignatureVerified())) {
    g_warning("update package %s is not vouched for by the catalogue; removed",
              suggested_name.c_str());
    return false;
  }
  // Only now does the package appear under its own name, where the user sees it.
  const std::string dir = paths::DownloadDir();
  if (!paths::EnsureDir(dir)) return false;
  const std::optional<std::string> name = SaveDownloadedFile(dir, file, suggested_name);
  if (!name) return false;
  desktop.OpenFile(dir + "/" + *name);
  return true;
}

}  // namespace

std::string InstalledExecutableFor(const std::string& local) {
  std::string path;
  {
    std::lock_guard lock(g_template_mutex);
    path = g_installed_executable_template;
  }
  static constexpr std::string_view kPlaceholder = "{local}";
  for (size_t at = path.find(kPlaceholder); at != std::string::npos;
       at = path.find(kPlaceholder, at + local.size())) {
    path.replace(at, kPlaceholder.size(), local);
  }
  return path;
}

void SetInstalledExecutableTemplate(std::string path_template) {
  std::lock_guard lock(g_template_mutex);
  g_installed_executable_template =
      path_template.empty() ? deployment::kInstalledExecutable : std::move(path_template);
}

void check_update(const SelfUpdateServices& services, bool silent) {
  platform::MessageBoxes& boxes = *services.boxes;
  if (!UpdateNeeded()) {
    if (!silent) ShowUpdateBox(boxes, UpdateBox::kUpToDate);
    return;
  }
  if (g_XMLinfo.m_imperative) {
    // Forced: whatever way the box is closed, the update follows.
    ShowUpdateBox(boxes, UpdateBox::kForcedUpdate);
    DownloadEveryUpdatePackage(services);
  } else if (ShowUpdateBox(boxes, UpdateBox::kOptionalUpdate) == 1) {
    DownloadEveryUpdatePackage(services);
  }
}

bool MayOpenUpdatePackage(const UpdatePackageDigests& digests, const DownloadedFile& file,
                          bool catalogue_verified) {
  // Every digest the record gives must match, a SHA-256 as well as an MD5.
  if (!file.AgreesWith(digests.md5, digests.sha256)) return false;
  if (!digests.md5.empty()) return true;
  // Without the package's MD5 the record does not describe the package: only a catalogue the
  // bank signed, naming an address that was fetched over HTTPS all the way, vouches for it.
  return catalogue_verified && file.https();
}

void UpdateSelf(const SelfUpdateServices& services, const std::string& url, const std::string& md5,
                const std::string& sha256) {
  std::shared_ptr<Downloader> downloader = Downloader::Create();
  if (!g_fixing && services.progress != nullptr) {
    downloader->setProgressDelegate(services.progress, {.param = "self", .type = "0", .md5 = md5});
  }
  g_fixing = true;
  const UpdatePackageDigests digests{DigestDescribesPackage(url, md5) ? md5 : std::string(),
                                     sha256};
  downloader->asynchronousDownload_failure_success(
      url,
      [boxes = services.boxes](const DownloadError&) {
        EndUpdateDownload(*boxes, /*failed=*/true);
      },
      [boxes = services.boxes, desktop = services.desktop, digests](DownloadedFile& file,
                                                                    const std::string& file_name) {
        // The downloaded file itself is removed when this returns, opened or not.
        EndUpdateDownload(*boxes, !DeliverUpdatePackage(*desktop, file, file_name, digests));
      });
}

namespace script_methods {

void check_update(const SelfUpdateServices& services, const std::string& params) {
  tarnivel::check_update(services, params == "1");
}

}  // namespace script_methods

}  // namespace tarnivel
