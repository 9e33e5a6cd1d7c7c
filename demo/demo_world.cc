/*
 * Builds the demo's download world in one folder: random-content Debian packages made with
 * dpkg-deb, a scratch dpkg root with some of them installed, a copy of the page's resources, and a
 * catalogue listing the packages that is sealed with a fresh RSA key and signed with a fresh
 * Ed25519 key. The constructor fixes the order: the page is copied first, because the copy wipes
 * the resources folder where the keys are later written. The packages are built before the
 * catalogue, because the catalogue carries the MD5 of each served package file. Every failing step
 * throws std::runtime_error.
 */
#include "demo/demo_world.h"

#include <glib.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/digest.h"
#include "base/glib_handles.h"
#include "base/openssl_handles.h"
#include "tarnivel/deployment.h"
#include "tools/catalogue/catalogue_seal.h"
#include "trust/catalogue_signature.h"

namespace tarnivel::demo {
namespace {

namespace fs = std::filesystem;

// A demo key: big enough to be a real RSA key, small enough to make in a moment.
constexpr size_t kDemoKeyBits = 2048;
constexpr char kCataloguePath[] = "/qoxaFilesDownload/item_Deroda_mac.txt";
constexpr char kInstallFolder[] = "/opt/tarnivel-demo/";
constexpr char kKeyItemType[] = "demokey";
constexpr char kKeyItemId[] = "0x1EA70C21";

// The file is truncated first. A failed open leaves the stream bad, so that failure is reported by
// the same check as a failed write.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) throw std::runtime_error("cannot write " + path);
}

// Escapes the five characters that are special in XML attribute values, so "a&b" becomes
// "a&amp;b"; other bytes, UTF-8 included, are copied unchanged.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Md5Hex(const std::string& bytes) {
  Digest md5(EVP_md5());
  md5.Update(bytes.data(), bytes.size());
  std::optional<std::string> hex = md5.FinishHex();
  if (!hex) throw std::runtime_error("MD5 is not available");
  return *hex;
}

// Reads the whole file into memory and returns the lowercase hex text given by `Md5Hex`.
std::string Md5OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return Md5Hex(bytes.str());
}

// `selection` picks which parts of the key are written, `type` the output format and `structure`
// the layout. OpenSSL allocates the output buffer, which is handed to `owned` before it is copied
// into the returned string.
std::string EncodedKey(EVP_PKEY* key, int selection, const char* type, const char* structure) {
  const OsslEncoderCtxPtr encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, type, structure, nullptr));
  unsigned char* data = nullptr;
  size_t length = 0;
  if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1) {
    throw std::runtime_error("cannot encode the demo key");
  }
  OpenSslMemoryPtr<unsigned char> owned(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

// The private key as the assistant deploys it: DER PKCS#1 RSAPrivateKey.
std::string PrivateKeyDer(EVP_PKEY* key) {
  return EncodedKey(key, OSSL_KEYMGMT_SELECT_KEYPAIR, "DER", "type-specific");
}

// The signing public key as the assistant deploys it, as `openssl pkey -pubout` writes it.
std::string SigningPublicKeyPem(EVP_PKEY* key) {
  return EncodedKey(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo");
}

// Runs a program (never a shell) and fails with its error output when it does not succeed.
void Run(const std::vector<std::string>& command) {
  // The pointers stay valid only as long as `command` does, which covers the whole synchronous
  // spawn.
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // dpkg looks for its helpers (ldconfig, start-stop-daemon) in the sbin folders.
  const GStrvPtr environment(
      g_environ_setenv(g_get_environ(), "PATH",
                       "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", TRUE));
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GErrorPtr error;
  // G_SPAWN_SEARCH_PATH_FROM_ENVP looks up the program itself on the PATH set above, not on the
  // caller's.
  const bool spawned =
      g_spawn_sync(nullptr, argv.data(), environment.get(), G_SPAWN_SEARCH_PATH_FROM_ENVP, nullptr,
                   nullptr, &out, &err, &status, error.out());
  GCharPtr out_owned(out);
  GCharPtr err_owned(err);
  if (!spawned) throw std::runtime_error(command[0] + ": " + error.message());
  // A non-zero exit or a death by signal is reported with the error output first and then the
  // standard output.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error(command[0] + " failed: " + (err != nullptr ? err : "") +
                             (out != nullptr ? out : ""));
  }
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  // A count of 0 returns an empty string without asking OpenSSL.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return bytes;
}

// A linear search over the three components; a type not in the list throws.
const DemoComponent& ComponentOf(const std::string& type) {
  for (const DemoComponent& component : DemoComponents()) {
    if (component.type == type) return component;
  }
  throw std::runtime_error("no demo component of type " + type);
}

// Debian file name: package "p" at version "2.0" gives "p_2.0_all.deb".
std::string PackageFileName(const DemoComponent& component, const std::string& version) {
  return component.package + "_" + version + "_all.deb";
}

}  // namespace

const std::vector<DemoComponent>& DemoComponents() {
  // Built once, on the first call. 2 << 20 is 2,097,152 bytes (2 MiB) of random data.
  static const std::vector<DemoComponent> components{
      {kInstalledType, "SecureEdit 安全输入控件", "tarnivel-demo-secureedit", "1.0", "1.0", 0},
      // Big enough that its download shows a moving progress bar on the paced demo server.
      {kMissingType, "CertAssist 证书助手", "tarnivel-demo-certassist", "1.0", "", 2 << 20},
      {kOutdatedType, "TxSign 交易签名组件", "tarnivel-demo-txsign", "2.0", "1.0", 0},
  };
  return components;
}

// Package "p" at version "1.0" gives "p 1.0\n". The catalogue holds the MD5 of this text at the
// served version, so an installed older version gives a different digest.
std::string DetectionFileText(const DemoComponent& component, const std::string& version) {
  return component.package + " " + version + "\n";
}

DemoWorld::DemoWorld(std::string folder, std::string page_resources, std::string base_url)
    : folder_(std::move(folder)), base_url_(std::move(base_url)) {
  fs::create_directories(folder_);
  // Made absolute after it exists, since `fs::canonical` needs an existing path and every later
  // path is built on `folder_`.
  folder_ = fs::canonical(folder_).string();
  fs::create_directories(www_dir() + "/packages");
  fs::create_directories(folder_ + "/build");
  DeployPage(page_resources);
  MakeDpkgRoot();

  std::vector<std::string> preinstalled;
  for (const DemoComponent& component : DemoComponents()) {
    const std::string served = BuildPackage(component, component.served_version);
    fs::copy_file(served, package_file(component.type), fs::copy_options::overwrite_existing);
    // The installed-and-current component reuses the served package, the outdated one gets a
    // second build at its older version, and the missing one is not installed at all.
    if (!component.installed_version.empty()) {
      preinstalled.push_back(component.installed_version == component.served_version
                                 ? served
                                 : BuildPackage(component, component.installed_version));
    }
  }
  InstallIntoRoot(preinstalled);
  WriteCatalogue();
}

std::string DemoWorld::catalogue_url() const {
  return base_url_ + kCataloguePath;
}

std::string DemoWorld::package_file(const std::string& type) const {
  const DemoComponent& component = ComponentOf(type);
  return www_dir() + "/packages/" + PackageFileName(component, component.served_version);
}

std::string DemoWorld::detection_file(const std::string& type) const {
  // This is the same path that `BuildPackage` places the VERSION file at inside the package, so
  // installing a package creates it inside the scratch root.
  return dpkg_root() + kInstallFolder + type + "/VERSION";
}

void DemoWorld::MakeDpkgRoot() const {
  // Gives dpkg an empty package database in the scratch root, so that `--root` installs have a
  // status file to start from.
  fs::create_directories(dpkg_root() + "/var/lib/dpkg/info");
  fs::create_directories(dpkg_root() + "/var/lib/dpkg/updates");
  WriteFile(dpkg_root() + "/var/lib/dpkg/status", "");
}

std::string DemoWorld::BuildPackage(const DemoComponent& component,
                                    const std::string& version) const {
  const std::string tree = folder_ + "/build/" + component.package + "-" + version;
  // Any tree left from an earlier run is removed, so its files do not end up in the new package.
  fs::remove_all(tree);
  const std::string files = tree + kInstallFolder + component.type;
  fs::create_directories(files);
  fs::create_directories(tree + "/DEBIAN");
  // dpkg-deb insists on these modes whatever the umask.
  fs::permissions(tree + "/DEBIAN", fs::perms(0755));
  WriteFile(tree + "/DEBIAN/control",
            "Package: " + component.package + "\nVersion: " + version +
                "\nArchitecture: all\nMaintainer: Tarnivel demo <demo@tarnivel.invalid>\n"
                "Section: misc\nPriority: optional\n"
                "Description: Tarnivel demo component " +
                component.type +
                "\n A harmless package of the Tarnivel demo: it installs a few text files.\n");
  WriteFile(files + "/VERSION", DetectionFileText(component, version));
  WriteFile(files + "/README",
            component.name + "\nThis file was installed by the Tarnivel demo.\n");
  if (component.payload_bytes > 0) {
    WriteFile(files + "/payload.bin", RandomBytes(component.payload_bytes));
  }
  const std::string output = folder_ + "/build/" + PackageFileName(component, version);
  // --root-owner-group records root as the owner of every file whatever user builds the package;
  // -Znone stores the data uncompressed.
  Run({"dpkg-deb", "--root-owner-group", "-Znone", "--build", tree, output});
  return output;
}

void DemoWorld::InstallIntoRoot(const std::vector<std::string>& packages) const {
  // Nothing to install means no dpkg run at all.
  if (packages.empty()) return;
  // Installs into the scratch root only. --force-script-chrootless runs maintainer scripts without
  // a chroot, and --force-not-root is added when the process is not root.
  std::vector<std::string> command{deployment::kPackageInstaller, "--root=" + dpkg_root(),
                                   "--force-script-chrootless", "--log=/dev/null"};
  if (geteuid() != 0) command.emplace_back("--force-not-root");
  command.emplace_back("-i");
  command.insert(command.end(), packages.begin(), packages.end());
  Run(command);
}

void DemoWorld::DeployPage(const std::string& page_resources) const {
  const std::string target = resources_dir();
  // The target is wiped first, so `copy_file` for the icon meets no existing file, and the keys
  // written later by `WriteCatalogue` must come after this.
  fs::remove_all(target);
  fs::create_directories(target);
  fs::copy(page_resources + "/resource", target + "/resource", fs::copy_options::recursive);
  if (fs::exists(page_resources + "/App.ico")) {
    fs::copy_file(page_resources + "/App.ico", target + "/App.ico");
  }
}

void DemoWorld::WriteCatalogue() const {
  // A fresh RSA key pair on every build: the private half is deployed beside the page with mode
  // 0600, and the catalogue is sealed with it.
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", kDemoKeyBits));
  if (!key) throw std::runtime_error("cannot make the demo key pair");
  const std::string key_file = resources_dir() + "/" + deployment::kCatalogueKeyFile;
  WriteFile(key_file, PrivateKeyDer(key.get()));
  fs::permissions(key_file, fs::perms(0600));

  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
  for (const DemoComponent& component : DemoComponents()) {
    const std::string url =
        base_url_ + "/packages/" + PackageFileName(component, component.served_version);
    xml += "  <item type=\"" + XmlEscape(component.type) + "\" name=\"" +
           XmlEscape(component.name) + "\">\n";
    // Each item names its package by URL with the MD5 of the served file, and its detection file
    // in the scratch root with the MD5 of that file's expected text at the served version.
    xml += "    <installer md5=\"" + Md5OfFile(package_file(component.type)) + "\" local=\"" +
           XmlEscape(url) + "\"/>\n";
    xml += "    <file local=\"" + XmlEscape(detection_file(component.type)) + "\" md5=\"" +
           Md5Hex(DetectionFileText(component, component.served_version)) + "\" version=\"" +
           XmlEscape(component.served_version) + "\"/>\n";
    xml += "  </item>\n";
  }
  // One extra item of class "key" that has no package or detection file.
  xml += std::string("  <item type=\"") + kKeyItemType + "\" cls=\"key\" keyid=\"" + kKeyItemId +
         "\" name=\"Demo USB Key 驱动\"/>\n";
  xml += "</catalogue>\n";
  // An unsealed copy of the XML is kept in the build folder beside the packages.
  WriteFile(folder_ + "/build/catalogue.xml", xml);

  std::optional<std::string> envelope = tools::SealCatalogue(key.get(), xml);
  if (!envelope) throw std::runtime_error("cannot seal the demo catalogue");
  const std::string catalogue = www_dir() + kCataloguePath;
  fs::create_directories(fs::path(catalogue).parent_path());
  WriteFile(catalogue, *envelope);
  // The signature covers the sealed envelope as served, and is written next to it with ".sig"
  // added to the name.
  SignCatalogue(*envelope, catalogue + ".sig");
}

void DemoWorld::SignCatalogue(const std::string& envelope,
                              const std::string& signature_file) const {
  // The bank's signing key: the private half stays here, as it would on the bank's offline
  // machine; the public half is deployed beside the page, and the signature served beside the
  // catalogue.
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw std::runtime_error("cannot make the demo signing key");
  const std::string key_file = resources_dir() + "/" + deployment::kCatalogueSigningKeyFile;
  WriteFile(key_file, SigningPublicKeyPem(key.get()));
  // Whatever the umask: a signing key that others may write is refused by the installing side.
  fs::permissions(key_file, fs::perms(0644));
  // Only the public half of this Ed25519 key is written to disk; the private half is freed when
  // `key` goes out of scope.
  std::optional<std::string> signature = SignEnvelope(key.get(), envelope);
  if (!signature) throw std::runtime_error("cannot sign the demo catalogue");
  WriteFile(signature_file, *signature);
}

}  // namespace tarnivel::demo
