/*
 * Decides which staged packages the privileged side installs. ForDeployment loads the signing key:
 * with none, the rule is unsigned and Admits compares the caller's MD5 with the staged package's.
 * With a key, the rule starts refused, and the refusal is lifted only once the key is usable, a
 * catalogue came with the request, its signature verifies, and its envelope decrypts into a
 * well-formed document that lists at least one installer. Admits then requires the staged digests
 * to match one of those installer records.
 */
#include "trust/install_rule.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "tarnivel/deployment.h"
#include "trust/catalogue_document.h"
#include "trust/lib_encrypt.h"

namespace tarnivel {
namespace {

bool IsHex(std::string_view text, size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Only `text` is folded to lower case, so the second argument must already be lower-case, as
// PackageDigests holds it: "AB" matches "ab", but "ab" does not match "AB".
bool SameHex(std::string_view text, std::string_view lower_hex) {
  return text.size() == lower_hex.size() &&
         std::equal(text.begin(), text.end(), lower_hex.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'F' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// Both sides must be well-formed hex of the exact length, so an empty or short digest matches
// nothing.
bool DigestMatches(std::string_view given, std::string_view actual, size_t length) {
  return IsHex(given, length) && IsHex(actual, length) && SameHex(given, actual);
}

// The installer records of the items of the document inside `catalogue`'s envelope; nothing when
// it does not open or is not well-formed.
std::optional<std::vector<st_download_info>> ListedInstallers(const std::string& resources_dir,
                                                              const SignedCatalogue& catalogue) {
  const std::shared_ptr<const LibEncrypt> decryptor =
      LibEncrypt::ForKeyFile(resources_dir + "/" + deployment::kCatalogueKeyFile);
  // The installers come from the very envelope bytes the signature was checked over.
  const std::string document = decryptor->DecryptConfig(catalogue.envelope);
  CXMLinfo info;
  if (!ReadCatalogueDocument(document, info)) return std::nullopt;
  std::vector<st_download_info> installers;
  for (st_item_t& item : info.m_items) {
    // Installers are moved out of the local `info`; their order and any duplicates are kept.
    for (st_download_info& installer : item.installers) installers.push_back(std::move(installer));
  }
  return installers;
}

}  // namespace

bool RecordMatches(const st_download_info& record, const PackageDigests& digests) {
  if (!DigestMatches(record.md5, digests.md5, 32)) return false;
  // The MD5 is always required; a record with an empty SHA-256 is matched on its MD5 alone.
  return record.sha256.empty() || DigestMatches(record.sha256, digests.sha256, 64);
}

InstallRule InstallRule::ForDeployment(const std::string& resources_dir, KeyFileOwners owners,
                                       const SignedCatalogue* catalogue) {
  InstallRule rule;
  const SigningKey key = LoadSigningKey(SigningKeyPath(resources_dir), owners);
  // The rule stays unsigned and not refused, so the caller's MD5 decides.
  if (key.state == SigningKey::State::kAbsent) return rule;
  rule.signed_ = true;
  rule.refused_ = true;
  if (key.state == SigningKey::State::kUnusable) {
    rule.problem_ = key.problem;
    return rule;
  }
  if (catalogue == nullptr || catalogue->envelope.empty()) {
    rule.problem_ = "no signed catalogue came with the request";
    return rule;
  }
  // The signature is checked before decryption, so an envelope without a valid signature is never
  // decrypted or parsed.
  if (std::optional<std::string> problem =
          SignatureProblem(key.key.get(), catalogue->envelope, catalogue->signature)) {
    rule.problem_ = *problem;
    return rule;
  }
  std::optional<std::vector<st_download_info>> listed = ListedInstallers(resources_dir, *catalogue);
  if (!listed) {
    rule.problem_ = "the signed catalogue does not open with the deployed catalogue key";
    return rule;
  }
  // An empty list would admit nothing, so it is reported as a problem here rather than refused
  // package by package.
  if (listed->empty()) {
    rule.problem_ = "the signed catalogue lists no installer";
    return rule;
  }
  rule.listed_ = std::move(*listed);
  rule.refused_ = false;
  return rule;
}

bool InstallRule::Admits(const PackageDigests& staged, std::string_view caller_md5) const {
  if (refused_) return false;
  // Unsigned, `caller_md5` must be 32 hex digits equal to the staged MD5.
  if (!signed_) return DigestMatches(caller_md5, staged.md5, 32);
  return std::any_of(listed_.begin(), listed_.end(), [&staged](const st_download_info& record) {
    return RecordMatches(record, staged);
  });
}

}  // namespace tarnivel
