#include "catalogue/catalogue_cache.h"

#include <glib.h>
#include <json/value.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/digest.h"
#include "base/glib_handles.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "probes/url_loader.h"

namespace tarnivel {
namespace {

// The metadata of a kept copy is small; anything larger is not ours.
constexpr size_t kMaxMetadataBytes = 64 * 1024;

struct KeptCopy {
  HttpValidators validators;
  std::string body;
};

std::string Sha256Hex(const std::string& bytes) {
  Digest sha256(EVP_sha256());
  sha256.Update(bytes.data(), bytes.size());
  return sha256.FinishHex().value_or(std::string());
}

// One pair of files per URL, named after its digest: the body, and what the server said of it.
std::string KeptPath(const std::string& url, const char* suffix) {
  return CatalogueCacheDir() + "/" + Sha256Hex(url).substr(0, 32) + suffix;
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t max_bytes) {
  std::string contents;
  if (ReadRegularFile(path, max_bytes, contents) != FileRead::kRead) return std::nullopt;
  return contents;
}

// The kept copy of `url`, when its metadata names this URL and its body is whole.
std::optional<KeptCopy> ReadKept(const std::string& url, size_t max_bytes) {
  const std::optional<std::string> text = ReadSmallFile(KeptPath(url, ".json"), kMaxMetadataBytes);
  Json::Value meta;
  if (!text || !ParseJsonText(*text, meta) || !meta.isObject() || meta["url"] != url) {
    return std::nullopt;
  }
  std::optional<std::string> body = ReadSmallFile(KeptPath(url, ".body"), max_bytes);
  if (!body || Sha256Hex(*body) != meta["sha256"].asString()) return std::nullopt;
  KeptCopy kept{{meta["etag"].asString(), meta["last_modified"].asString()}, std::move(*body)};
  if (kept.validators.empty()) return std::nullopt;
  return kept;
}

bool WritePrivateFile(const std::string& path, const std::string& contents) {
  return g_file_set_contents_full(path.c_str(), contents.data(),
                                  static_cast<gssize>(contents.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

void Forget(const std::string& url) {
  unlink(KeptPath(url, ".json").c_str());
  unlink(KeptPath(url, ".body").c_str());
}

// The body first: metadata naming a body that is not there yet would only fail its digest.
void Keep(const std::string& url, const std::string& body, const HttpValidators& validators) {
  if (!paths::EnsureDir(CatalogueCacheDir())) return;
  Json::Value meta(Json::objectValue);
  meta["url"] = url;
  meta["etag"] = validators.etag;
  meta["last_modified"] = validators.last_modified;
  meta["sha256"] = Sha256Hex(body);
  if (!WritePrivateFile(KeptPath(url, ".body"), body) ||
      !WritePrivateFile(KeptPath(url, ".json"), CompactJsonText(meta))) {
    Forget(url);
  }
}

}  // namespace

std::string CatalogueCacheDir() {
  return paths::CacheHome() + "/Tarnivel/catalogue";
}

std::optional<std::string> FetchKeepingCopy(const std::string& url, size_t max_bytes) {
  std::optional<KeptCopy> kept = ReadKept(url, max_bytes);
  HttpBody answer =
      LoadHttpUrlConditionally(url, kept ? kept->validators : HttpValidators{}, max_bytes);
  switch (answer.outcome) {
    case HttpBody::Outcome::kNotModified:
      if (!kept) return std::nullopt;
      return std::move(kept->body);
    case HttpBody::Outcome::kBody:
      if (answer.validators.empty() || answer.body.empty()) {
        if (kept) Forget(url);
      } else {
        Keep(url, answer.body, answer.validators);
      }
      return std::move(answer.body);
    case HttpBody::Outcome::kFailed:
      break;
  }
  return std::nullopt;
}

}  // namespace tarnivel
