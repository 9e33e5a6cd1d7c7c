// What the install helper reads, as root, from the unprivileged process that started it: frames,
// run requests and the signed catalogue sent before them, through the helper's own conversation
// reader, request plan, install rule and package check, with a resources folder of the run's own
// (a catalogue key and a signing key made at start, a package file of the run's user).
//
// An input whose first byte is even is the helper's input itself. Otherwise it is a script, one
// step per line, from which the input is written:
//
//   catalogue MD5 SHA256 SIGNATURE [PIECE [TEXT...]]   a catalogue with one installer record
//   install MD5 [PATH]                                 a request to install a package
//   request FIELD...                                   a request of these fields (NUL-separated)
//   raw TEXT                                           bytes as they are (\n, \0 and \xHH escapes)
//   forget                                             the end of a catalogue of no pieces
//
// MD5 and SHA256 are "package" (the run's package file), "PACKAGE" (the same in upper case),
// "none" (no attribute) or any other word (used as it is); SIGNATURE is good, blanks (good, with
// white space around), other (another bank's key), flipped (a bit of the envelope changed after
// signing), empty or any other word (the signature text itself); PIECE the size of the
// catalogue's frames.
//
// Whatever the input: the caller's digest never changes the rule's answer, nothing is admitted
// unless a catalogue signed with the run's key was completed, and the package check's status
// agrees with the rule. For a script without raw steps, each request's outcome is also the one
// the script's own reference of the rules gives.
#include <glib.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/openssl_handles.h"
#include "base/stdio_file.h"
#include "base/unique_fd.h"
#include "fuzz/support/input_lines.h"
#include "platform/linux/install_helper/conversation.h"
#include "platform/linux/install_helper/helper_session.h"
#include "platform/linux/install_helper/package_check.h"
#include "platform/linux/install_helper/protocol.h"
#include "tarnivel/deployment.h"
#include "tools/catalogue/catalogue_seal.h"
#include "trust/catalogue_signature.h"
#include "trust/install_rule.h"

namespace {

namespace helper = tarnivel::platform::install_helper;
using tarnivel::PackageDigests;

constexpr std::size_t kMaxLines = 24;
// Each install opens the catalogue again (an RSA decryption): a few per input are enough.
constexpr int kMaxChecks = 6;

std::string Hex(const EVP_MD* type, const std::string& bytes) {
  tarnivel::Digest digest(type);
  digest.Update(bytes.data(), bytes.size());
  return digest.FinishHex().value_or("");
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Encoded(EVP_PKEY* key, int selection, const char* type, const char* structure) {
  const tarnivel::OsslEncoderCtxPtr encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, type, structure, nullptr));
  unsigned char* data = nullptr;
  std::size_t length = 0;
  if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1) std::abort();
  const tarnivel::OpenSslMemoryPtr<unsigned char> owned(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const tarnivel::FilePtr file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    std::abort();
  }
}

// The run's deployment: keys, resources folder, staging folder and the package file.
struct Run {
  std::string dir;
  tarnivel::EvpPkeyPtr catalogue_key;
  tarnivel::EvpPkeyPtr signing_key;
  tarnivel::EvpPkeyPtr other_signing_key;
  std::string package_path;
  PackageDigests package;
  helper::HelperConfig config;

  Run() {
    char pattern[] = "/tmp/tarnivel-helper-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    const std::string resources = dir + "/resources";
    std::filesystem::create_directories(resources);
    catalogue_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)));
    signing_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    other_signing_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!catalogue_key || !signing_key || !other_signing_key) std::abort();
    WriteFile(resources + "/" + tarnivel::deployment::kCatalogueKeyFile,
              Encoded(catalogue_key.get(), EVP_PKEY_KEYPAIR, "DER", "type-specific"));
    const std::string signing_file =
        resources + "/" + tarnivel::deployment::kCatalogueSigningKeyFile;
    WriteFile(signing_file,
              Encoded(signing_key.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo"));
    std::filesystem::permissions(signing_file, std::filesystem::perms(0644));
    const std::string bytes = "!<arch>\ndebian-binary   the run's package\n";
    package_path = dir + "/package.deb";
    WriteFile(package_path, bytes);
    package = {Hex(EVP_md5(), bytes), Hex(EVP_sha256(), bytes)};
    config.installer = tarnivel::deployment::kPackageInstaller;
    config.package_name = tarnivel::deployment::kPackageName;
    config.package_check = {resources, dir + "/staging", getuid()};
  }
  ~Run() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Run& TheRun() {
  static Run run;
  return run;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "install_helper_fuzzer: %s\n", what);
  std::abort();
}

std::string Frame(char kind, const std::string& payload) {
  return std::string(1, kind) + std::to_string(payload.size()) + ":" + payload;
}

// A word of the script as the attribute value it stands for.
std::optional<std::string> DigestWord(const std::string& word, const std::string& actual) {
  if (word == "none") return std::nullopt;
  if (word == "package") return actual;
  if (word == "PACKAGE") return Upper(actual);
  return word;
}

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else if (c == '"') {
      escaped += "&quot;";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
      escaped += '_';  // what the script means by it: no bytes that XML would refuse
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The same sanitising as XmlEscaped, unescaped: the value the document gives back.
std::string AttributeValue(const std::string& word) {
  std::string value;
  for (char c : word) {
    value += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e ? '_' : c;
  }
  return value;
}

bool IsHexOf(const std::string& text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The reference of the record rule: both digests, hexadecimal of the right length, any case.
bool ReferenceListed(const std::optional<std::string>& md5,
                     const std::optional<std::string>& sha256, const PackageDigests& package) {
  if (!md5 || !IsHexOf(*md5, 32) || Lower(*md5) != package.md5) return false;
  return !sha256 || (IsHexOf(*sha256, 64) && Lower(*sha256) == package.sha256);
}

std::string Unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') {
      bytes += '\n';
    } else if (next == '0') {
      bytes += '\0';
    } else if (next == 'x' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += next;
    }
  }
  return bytes;
}

// What the script expects of one install request.
enum class Expect { kNothingAdmitted, kListed, kNotListed };

struct Script {
  std::string input;
  std::vector<Expect> installs;  // in order; meaningful only while `exact`
  bool exact = true;
  // What every install expects, for inputs that could not hold the run's signature.
  std::optional<Expect> every_install;
};

std::vector<std::string> Words(std::string_view line) {
  std::istringstream stream{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The catalogue step: a sealed document with one installer record, signed as the script says,
// sent in pieces. Returns what installs after it expect.
Expect AddCatalogue(const std::vector<std::string>& words, std::string& input) {
  const Run& run = TheRun();
  const std::optional<std::string> md5 =
      DigestWord(words.size() > 1 ? words[1] : "", run.package.md5);
  const std::optional<std::string> sha256 =
      DigestWord(words.size() > 2 ? words[2] : "none", run.package.sha256);
  const std::string signature_kind = words.size() > 3 ? words[3] : "good";
  std::size_t piece = helper::kMaxPayload;
  if (words.size() > 4) {
    piece = std::clamp<std::size_t>(std::strtoul(words[4].c_str(), nullptr, 10), 1,
                                    helper::kMaxPayload);
  }
  std::string text;
  for (std::size_t i = 5; i < words.size(); ++i) text += words[i] + " ";

  std::string document = "<catalogue><data name=\"n\">" + XmlEscaped(text) +
                         "</data><item type=\"t\" name=\"n\"><installer";
  if (md5) document += " md5=\"" + XmlEscaped(*md5) + "\"";
  if (sha256) document += " sha256=\"" + XmlEscaped(*sha256) + "\"";
  document += " local=\"https://bank.invalid/p.deb\"/></item></catalogue>";
  std::optional<std::string> envelope =
      tarnivel::tools::SealCatalogue(run.catalogue_key.get(), document);
  if (!envelope) Fail("cannot seal");
  EVP_PKEY* signer =
      signature_kind == "other" ? run.other_signing_key.get() : run.signing_key.get();
  std::string signature = tarnivel::SignEnvelope(signer, *envelope).value_or("");
  const bool verified = signature_kind == "good" || signature_kind == "blanks";
  if (signature_kind == "blanks") {
    signature = " \t\r\n" + signature + "\r\n ";
  } else if (signature_kind == "flipped") {
    (*envelope)[envelope->size() / 2] ^= 0x01;
  } else if (signature_kind == "empty") {
    signature.clear();
  } else if (!verified && signature_kind != "other") {
    signature = signature_kind;  // "garbled", or any other word, is the signature text itself
  }
  for (std::size_t at = 0; at < envelope->size(); at += piece) {
    input += Frame(helper::kCataloguePiece, envelope->substr(at, piece));
  }
  input += Frame(helper::kCatalogueEnd, signature);
  if (!verified) return Expect::kNothingAdmitted;
  const std::optional<std::string> md5_value =
      md5 ? std::optional<std::string>(AttributeValue(*md5)) : std::nullopt;
  const std::optional<std::string> sha256_value =
      sha256 ? std::optional<std::string>(AttributeValue(*sha256)) : std::nullopt;
  return ReferenceListed(md5_value, sha256_value, run.package) ? Expect::kListed
                                                               : Expect::kNotListed;
}

Script ScriptOf(std::string_view text) {
  const Run& run = TheRun();
  Script script;
  Expect held = Expect::kNothingAdmitted;
  for (std::string_view line : tarnivel::fuzzing::SplitLines(text, kMaxLines)) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    const std::string& step = words[0];
    if (step == "catalogue") {
      held = AddCatalogue(words, script.input);
    } else if (step == "install") {
      const std::string md5 =
          DigestWord(words.size() > 1 ? words[1] : "", run.package.md5).value_or(std::string());
      const std::string path = words.size() > 2 ? words[2] : "/home/user/package.deb";
      // A word with a NUL byte cannot be a field: the assistant could not send it either.
      const std::optional<std::string> request =
          helper::EncodeRequest({md5, run.config.installer, {"-i", path}});
      if (!request) continue;
      script.input += Frame(helper::kRequest, *request);
      script.installs.push_back(held);
    } else if (step == "request") {
      std::string payload;
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (i > 1) payload += '\0';
        payload += Unescaped(words[i]);
      }
      script.input += Frame(helper::kRequest, payload);
      // Which plan it makes is the helper's to decide; only its installs would be checked.
      script.exact = false;
    } else if (step == "raw") {
      script.input += Unescaped(std::string(line.substr(std::min(line.size(), std::size_t{4}))));
      script.exact = false;
    } else if (step == "forget") {
      script.input += Frame(helper::kCatalogueEnd, "");
      held = Expect::kNothingAdmitted;
    }
  }
  return script;
}

tarnivel::UniqueFd InputFile(const std::string& bytes) {
  tarnivel::UniqueFd fd(memfd_create("helper-input", MFD_CLOEXEC));
  if (!fd) Fail("no memfd");
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n <= 0) Fail("cannot write the input");
    written += static_cast<std::size_t>(n);
  }
  lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

// Holds one install request to the rules; `expect` when the script knows the outcome.
void CheckInstall(const helper::Request& request, const tarnivel::SignedCatalogue* catalogue,
                  std::optional<Expect> expect, int& checks) {
  const Run& run = TheRun();
  const tarnivel::InstallRule rule = tarnivel::InstallRule::ForDeployment(
      run.config.package_check.resources_dir, tarnivel::KeyFileOwners::kThisUserOrRoot, catalogue);
  if (!rule.is_signed()) Fail("the deployed signing key was not found");
  if (catalogue == nullptr && !rule.AdmitsNothing()) Fail("admitted without a catalogue");
  const PackageDigests claimed{Lower(request.package_md5), run.package.sha256};
  for (const PackageDigests& digests : {run.package, claimed}) {
    const bool admitted = rule.Admits(digests, request.package_md5);
    if (admitted != rule.Admits(digests, "") || admitted != rule.Admits(digests, digests.md5)) {
      Fail("the caller's digest changed the answer");
    }
    if (admitted && rule.AdmitsNothing()) Fail("admitted while admitting nothing");
  }
  const bool listed = rule.Admits(run.package, "");
  if (expect) {
    if ((*expect == Expect::kNothingAdmitted) != rule.AdmitsNothing()) {
      Fail("the signature check differs from the script");
    }
    if ((*expect == Expect::kListed) != listed) Fail("the record rule differs from the script");
  }
  if (++checks > kMaxChecks) return;
  // The helper's own check, on the run's package wherever the request points.
  const helper::CheckedPackage checked = helper::CheckPackage(
      run.config.package_check, run.package_path, request.package_md5, catalogue);
  const int status = rule.AdmitsNothing() ? EKEYREJECTED : listed ? 0 : EACCES;
  if (checked.status != status) Fail("the package check differs from the rule");
  if ((checked.status == 0) == checked.copy.path().empty()) Fail("a copy without an admission");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheRun();
  // The helper logs every refusal; a run of millions would only fill the terminal.
  g_log_set_handler(
      nullptr, G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
      nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Script script;
  const std::string_view rest = tarnivel::fuzzing::AsText(data + 1, size - 1);
  if ((data[0] & 1) != 0) {
    script = ScriptOf(rest);
  } else {
    // Nobody outside this process has the run's signing key: nothing can be admitted.
    script.input.assign(rest);
    script.exact = false;
    script.every_install = Expect::kNothingAdmitted;
  }
  const tarnivel::UniqueFd input = InputFile(script.input);
  helper::Conversation conversation(input.get());
  std::size_t installs = 0;
  int checks = 0;
  while (std::optional<helper::Request> request = conversation.NextRequest()) {
    const helper::RequestPlan plan = helper::PlanRequest(TheRun().config, *request);
    if (plan.action != helper::RequestPlan::Action::kInstall) continue;
    std::optional<Expect> expect = script.every_install;
    if (script.exact) {
      if (installs >= script.installs.size()) Fail("an install the script did not send");
      expect = script.installs[installs];
    }
    ++installs;
    CheckInstall(*request, conversation.catalogue(), expect, checks);
  }
  if (script.exact && (installs != script.installs.size() || conversation.broken())) {
    Fail("the conversation lost a request the script sent");
  }
  std::error_code ignored;
  if (!std::filesystem::is_empty(TheRun().config.package_check.staging_dir, ignored) && !ignored) {
    Fail("a staged copy was left behind");
  }
  return 0;
}
