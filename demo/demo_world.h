// Everything the demo's bank would have, built in one folder at run time: a catalogue key pair
// (the private half deployed beside a copy of the page, never committed anywhere), a signing key
// pair (the public half deployed there too), real Debian packages that install harmless files, a
// scratch dpkg root with some of them installed, and the sealed and signed catalogue that lists
// them. The demo and the end-to-end tests share it.
#pragma once

#include <string>
#include <vector>

namespace tarnivel::demo {

// One component of the demo catalogue.
struct DemoComponent {
  std::string type;               // the item's "type" (its id in the page list)
  std::string name;               // the item's display name
  std::string package;            // Debian package name
  std::string served_version;     // the version the catalogue offers (and describes)
  std::string installed_version;  // the version in the scratch root at the start; empty: none
  size_t payload_bytes = 0;       // size of a random data file in the package
};

// The demo's components: one installed and current, one missing, one outdated.
const std::vector<DemoComponent>& DemoComponents();
// Types of those three, by their role in the demo.
inline constexpr char kInstalledType[] = "secureedit";
inline constexpr char kMissingType[] = "certassist";
inline constexpr char kOutdatedType[] = "txsign";

class DemoWorld {
 public:
  // Builds the world below `folder` (created when missing) for a server that serves
  // www_dir() at `base_url` ("http://127.0.0.1:PORT"). `page_resources` is the resources
  // folder whose page and icon the demo shows. Throws std::runtime_error with a readable
  // message when a step fails (a tool missing, dpkg refusing).
  DemoWorld(std::string folder, std::string page_resources, std::string base_url);

  const std::string& folder() const { return folder_; }
  // The resources folder to start the window with: page, App.ico, catalogue-key.der and
  // catalogue-signing.pem.
  std::string resources_dir() const { return folder_ + "/resources"; }
  // The scratch dpkg root (TARNIVEL_DPKG_ROOT).
  std::string dpkg_root() const { return folder_ + "/dpkg-root"; }
  // What the server serves.
  std::string www_dir() const { return folder_ + "/www"; }
  // The catalogue's address (the setting "configurl").
  std::string catalogue_url() const;
  // The served package file of the component of `type`.
  std::string package_file(const std::string& type) const;
  // The file in the scratch root whose digest shows the component of `type` installed.
  std::string detection_file(const std::string& type) const;

 private:
  void MakeDpkgRoot() const;
  std::string BuildPackage(const DemoComponent& component, const std::string& version) const;
  void InstallIntoRoot(const std::vector<std::string>& packages) const;
  void DeployPage(const std::string& page_resources) const;
  void WriteCatalogue() const;
  void SignCatalogue(const std::string& envelope, const std::string& signature_file) const;

  std::string folder_;
  std::string base_url_;
};

// The expected text of a component's detection file at `version`.
std::string DetectionFileText(const DemoComponent& component, const std::string& version);

}  // namespace tarnivel::demo
