#include "catalogue/catalogue_load.h"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "base/glib_handles.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_cache.h"
#include "platform/desktop.h"
#include "probes/system_probes.h"
#include "probes/url_loader.h"
#include "settings/settings_store.h"
#include "tarnivel/deployment.h"
#include "trust/catalogue_document.h"
#include "trust/catalogue_signature.h"
#include "trust/lib_encrypt.h"
#include "trust/page_list.h"

namespace tarnivel {

CXMLinfo g_XMLinfo;
std::optional<std::string> g_sItemStr;

bool CatalogueSignatureVerified() {
  return g_XMLinfo.m_signed != nullptr;
}

namespace {

// A local file, whole. Only a regular file of 1 byte to the cap is read: a device or a pipe named
// in "configurl" could otherwise be read for ever, or keep the load waiting. A file that shrinks
// while it is read gives an empty body, which opens to nothing.
std::optional<std::string> ReadLocalFile(const std::string& path, size_t max_bytes) {
  std::string body;
  const FileRead read = ReadRegularFile(path, max_bytes, body);
  if (read == FileRead::kNotRead) return std::nullopt;
  if (read == FileRead::kCutShort) body.clear();
  return body;
}

// The local path of a file URL; empty for other URLs (and for file URLs naming another host).
std::string LocalPathOf(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme || g_ascii_strcasecmp(scheme.get(), "file") != 0) return {};
  GCharPtr path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
  return path ? std::string(path.get()) : std::string();
}

}  // namespace

std::string CatalogueUrl() {
  std::string url;
  GetSetting("configurl", url);
  if (url.empty()) return deployment::kCatalogueUrl;
  std::printf("********Local url:%s*****\r\n", url.c_str());
  std::fflush(stdout);
  return url;
}

namespace {

// The body at `url` by the catalogue's rules: a file URL names a local regular file, anything
// else is fetched; no value for an empty body or one over `max_bytes`.
std::optional<std::string> FetchBody(const std::string& url, size_t max_bytes) {
  const std::string local_path = LocalPathOf(url);
  if (!local_path.empty()) return ReadLocalFile(local_path, max_bytes);
  // A server that still has the copy kept from the last start sends headers only.
  std::optional<std::string> body = FetchKeepingCopy(url, max_bytes);
  if (!body || body->empty()) return std::nullopt;
  return body;
}

// Said once per start, so that an installation without a signing key is never mistaken for one
// that checks.
void NoteUnsignedOnce(const std::string& key_path) {
  static std::once_flag noted;
  std::call_once(noted, [&key_path] {
    g_message("catalogue signatures are not checked: no signing key at %s", key_path.c_str());
  });
}

enum class SignatureCheck { kUnsigned, kVerified, kRefused };

// Holds the catalogue at `url`, whose body is `envelope`, to the deployed signing key; a refusal
// is logged with its reason. `signature` receives the verified signature text.
SignatureCheck CheckCatalogueSignature(const std::string& url, const std::string& envelope,
                                       std::string& signature) {
  const std::string key_path = SigningKeyPath(paths::ResourcesDir());
  const SigningKey key = LoadSigningKey(key_path, KeyFileOwners::kAnyone);
  if (key.state == SigningKey::State::kAbsent) {
    NoteUnsignedOnce(key_path);
    return SignatureCheck::kUnsigned;
  }
  if (key.state == SigningKey::State::kUnusable) {
    g_warning("catalogue refused: the signing key %s", key.problem.c_str());
    return SignatureCheck::kRefused;
  }
  std::optional<std::string> text = FetchCatalogueSignature(url);
  if (!text) {
    g_warning("catalogue refused: no signature at %s.sig", url.c_str());
    return SignatureCheck::kRefused;
  }
  if (std::optional<std::string> problem = SignatureProblem(key.key.get(), envelope, *text)) {
    g_warning("catalogue refused: %s (%s.sig)", problem->c_str(), url.c_str());
    return SignatureCheck::kRefused;
  }
  signature = std::move(*text);
  return SignatureCheck::kVerified;
}

}  // namespace

std::optional<std::string> FetchCatalogue(const std::string& url) {
  return FetchBody(url, kMaxCatalogueBytes);
}

std::optional<std::string> FetchCatalogueSignature(const std::string& url) {
  return FetchBody(url + ".sig", kMaxSignatureBytes);
}

void GetXml() {
  const std::string url = CatalogueUrl();
  std::optional<std::string> body = FetchCatalogue(url);
  if (!body) return;
  std::string signature;
  const SignatureCheck check = CheckCatalogueSignature(url, *body, signature);
  // A catalogue that fails its signature check ends as an envelope that does not open: no
  // document at all.
  const std::string document = check == SignatureCheck::kRefused
                                   ? std::string()
                                   : LibEncrypt::Deployed()->DecryptConfig(*body);
  std::shared_ptr<const SignedCatalogue> signed_catalogue;
  if (check == SignatureCheck::kVerified) {
    // Kept with the catalogue for the privileged side, which checks it again for itself.
    signed_catalogue = std::make_shared<const SignedCatalogue>(
        SignedCatalogue{std::move(*body), std::move(signature)});
  }
  // An unsigned envelope is done with: freed before the parse, which builds the model beside the
  // document.
  body.reset();
  std::optional<std::string> list = ReadCatalogueDocument(document, g_XMLinfo);
  if (list && signed_catalogue) g_XMLinfo.m_signed = std::move(signed_catalogue);
  g_sItemStr = list.value_or(PageList().Json());
}

namespace script_methods {

void open_url(platform::Desktop& desktop, const std::string& params) {
  const auto found = g_XMLinfo.m_data.find(params);
  const std::string url = found != g_XMLinfo.m_data.end() ? found->second : std::string();
  g_message("%s", url.c_str());
  MyOpenUrl(desktop, url);
}

}  // namespace script_methods

}  // namespace tarnivel
