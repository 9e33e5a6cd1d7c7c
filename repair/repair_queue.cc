#include "repair/repair_queue.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "catalogue/catalogue.h"
#include "local/system_probes.h"
#include "platform/main_thread.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "repair/auther.h"
#include "repair/downloader.h"
#include "repair/package_installer.h"
#include "shell/bridge_handlers.h"
#include "shell/page_callback.h"
#include "shell/view_controller.h"

namespace tarnivel {

bool g_fixing = false;

namespace {

// The two request families differ only in how an install reports its output.
enum class Family { kAll, kSingle };

std::string Value(const TextDictionary& dictionary, const std::string& key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? std::string() : it->second;
}

std::string SetProgress(const TextDictionary& order, std::string_view percent) {
  return FormatPageCallback("setprogress('%@','%@','%d')",
                            {EscapeForScriptString(Value(order, "param")),
                             EscapeForScriptString(Value(order, "type")), percent});
}

std::string BareFileName(const std::string& suggested_name) {
  const size_t slash = suggested_name.rfind('/');
  return slash == std::string::npos ? suggested_name : suggested_name.substr(slash + 1);
}

// Writes to a temporary file beside the target and renames it into place, so that the name never
// shows a partly written package.
bool WriteFileAtomically(const std::string& dir, const std::string& name, const ByteBuffer& body) {
  std::string temporary = dir + "/.download-XXXXXX";
  platform::UniqueFd file(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600));
  if (!file) return false;
  const bool written = body.WriteTo(file.get()) && fsync(file.get()) == 0;
  file.reset();
  if (written && rename(temporary.c_str(), (dir + "/" + name).c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

// The download's end: the page's queue moves on at calldequeue(), and another download may
// report progress again.
void EndPackageDownload(ViewController& vc) {
  vc._perform("calldequeue()");
  g_fixing = false;
}

void FailPackage(ViewController& vc, const TextDictionary& order) {
  vc._perform(SetProgress(order, "-1"));
  EndPackageDownload(vc);
}

void StartInstallThread(ViewController& vc, TextDictionary install_order, Family family) {
  // Counted from here, so that nothing sees the work finished before the thread has begun.
  platform::PendingWork::Begin();
  std::thread([&vc, install_order = std::move(install_order), family]() mutable {
    if (family == Family::kAll) {
      vc.OCServiceWorkerThread(std::move(install_order));
    } else {
      vc.OCServiceWorkerThreadSingle(std::move(install_order));
    }
    platform::PendingWork::End();
  }).detach();
}

void OnPackageDownloaded(ViewController& vc, const TextDictionary& order, Family family,
                         const ByteBuffer& body, const std::string& suggested_name) {
  const std::optional<std::string> name = SavePackage(body, suggested_name);
  if (!name) {
    FailPackage(vc, order);
    return;
  }
  const std::string expected = Value(order, "md5");
  const std::string actual = getFileMD5WithPath(PackagesDir() + "/" + *name);
  if (expected.empty() || expected != actual) {
    FailPackage(vc, order);
    return;
  }
  // The digest travels with the order so that a privileged installer can check its own copy.
  StartInstallThread(vc,
                     {{"param", Value(order, "param")},
                      {"type", Value(order, "type")},
                      {"name", *name},
                      {"md5", expected}},
                     family);
  EndPackageDownload(vc);
}

void DownloadPackage(ViewController& vc, const std::string& url, const TextDictionary& order,
                     Family family) {
  std::shared_ptr<Downloader> downloader = Downloader::Create();
  if (!g_fixing) {
    downloader->proDelegate = &vc;
    downloader->delegateParam = order;
  }
  g_fixing = true;
  g_message("filename %s %s %s %s", Value(order, "param").c_str(), url.c_str(),
            Value(order, "type").c_str(), Value(order, "md5").c_str());
  vc._perform(SetProgress(order, "0"));
  downloader->asynchronousDownload_failure_success(
      url, [&vc, order](const DownloadError&) { FailPackage(vc, order); },
      [&vc, order, family](ByteBuffer& body, const std::string& file_name) {
        OnPackageDownloaded(vc, order, family, body, file_name);
      });
}

void RepairType(ViewController& vc, const std::string& params, const std::string& params1,
                Family family) {
  for (const st_item_t& item : g_XMLinfo.m_items) {
    auto type = item.attrs.find("type");
    if (type == item.attrs.end() || type->second != params) continue;
    for (const st_download_info& installer : item.installers) {
      const TextDictionary order{{"param", params}, {"type", params1}, {"md5", installer.md5}};
      if (family == Family::kAll) {
        vc.UpdateFile_withParam(installer.url, order);
      } else {
        vc.UpdateFile_single_withParam(installer.url, order);
      }
    }
  }
}

void InstallPackage(ViewController& vc, const TextDictionary& order, const std::string& js_str) {
  if (!auther) return;
  const InstallerCommand command =
      InstallPackageCommand(PackagesDir() + "/" + Value(order, "name"));
  auther->Set_jsStr(&vc);
  auther->executeCommandSynced_withArgs_withjsStr(command.tool, &command.args, js_str,
                                                  Value(order, "md5"));
}

}  // namespace

std::string PackagesDir() {
  const std::string dir = paths::DataDir() + "/packages";
  paths::EnsureDir(dir);
  return dir;
}

std::optional<std::string> SaveDownloadedFile(const std::string& dir, const ByteBuffer& body,
                                              const std::string& suggested_name) {
  const std::string name = BareFileName(suggested_name);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  if (!WriteFileAtomically(dir, name, body)) return std::nullopt;
  return name;
}

std::optional<std::string> SavePackage(const ByteBuffer& body, const std::string& suggested_name) {
  return SaveDownloadedFile(PackagesDir(), body, suggested_name);
}

void ViewController::UpdateFile_withParam(const std::string& url, const TextDictionary& order) {
  DownloadPackage(*this, url, order, Family::kAll);
}

void ViewController::UpdateFile_single_withParam(const std::string& url,
                                                 const TextDictionary& order) {
  DownloadPackage(*this, url, order, Family::kSingle);
}

void ViewController::postPro_with(double fraction, const TextDictionary& order) {
  g_message("\r\nfilename %s %s\r\n", Value(order, "param").c_str(), Value(order, "type").c_str());
  std::printf("progress:%f", fraction);
  if (order.empty()) return;
  const int percent = static_cast<int>(fraction * 100);
  std::printf("Progress::::::%d\r\n", percent);
  const std::string callback = SetProgress(order, std::to_string(percent));
  _perform(callback);
  g_message("\rpostPro %s \r\n", callback.c_str());
}

void ViewController::OCServiceWorkerThread(TextDictionary order) {
  InstallPackage(*this, order,
                 FormatPageCallback("fix_all_callback('%@','%@','1')",
                                    {EscapeForScriptString(Value(order, "param")),
                                     EscapeForScriptString(Value(order, "type"))}));
}

void ViewController::OCServiceWorkerThreadSingle(TextDictionary order) {
  InstallPackage(*this, order,
                 FormatPageCallback("fix_single_callback('%@','%@')",
                                    {EscapeForScriptString(Value(order, "param")),
                                     EscapeForScriptString(Value(order, "type"))}));
}

namespace script_methods {

void fix_sys(ViewController& vc, const std::string& params, const std::string& params1) {
  RepairType(vc, params, params1, Family::kAll);
}

void fix_sys_single(ViewController& vc, const std::string& params, const std::string& params1) {
  RepairType(vc, params, params1, Family::kSingle);
}

}  // namespace script_methods

}  // namespace tarnivel
