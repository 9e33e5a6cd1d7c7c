// Benchmark driver for the catalogue: makes the data sets and runs the catalogue load and the
// component check the way the assistant does, one operation per process run.
//
//   catalogue_bench make-catalogue ITEMS            plain catalogue document on standard output
//   catalogue_bench make-files DIR ITEMS            3 files of 1 MiB per item in DIR, and
//                                                   DIR/catalogue.xml describing them
//   catalogue_bench load RESOURCES_DIR              GetXml from "configurl" (set by the caller)
//   catalogue_bench check-sys CATALOGUE TYPE        check_sys over a plain catalogue document
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_load.h"
#include "catalogue/component_check.h"
#include "page/page.h"
#include "trust/catalogue_document.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = 1 << 20;
constexpr int kFilesPerItem = 3;

// Counts what would reach the page.
class CountingPage final : public tarnivel::Page {
 public:
  void Perform(const std::string&) override { ++scripts; }
  void Perform(const std::string&, std::function<void(bool)>) override { ++scripts; }
  std::string WebEngineVersion() const override { return {}; }
  size_t scripts = 0;
};

std::string Hex(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::string Md5(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest, length);
}

std::string Item(int index, const std::vector<std::string>& paths,
                 const std::vector<std::string>& digests) {
  std::ostringstream item;
  item << "  <item type=\"comp\" flag=\"" << index << "\" name=\"Component " << index
       << "\" cls=\"ctl\" version=\"1.0." << index << "\">\n";
  for (size_t f = 0; f < paths.size(); ++f) {
    item << "    <file local=\"" << paths[f] << "\" md5=\"" << digests[f]
         << "\" remote=\"https://downloads.bank.invalid/files/" << index << "/" << f
         << "\" version=\"1.0\"/>\n";
  }
  item << "    <installer md5=\"" << digests[0] << "\" local=\"https://downloads.bank.invalid/"
       << "packages/component-" << index << ".deb\"/>\n  </item>\n";
  return item.str();
}

std::string Catalogue(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
         "  <data name=\"help\">https://www.bank.invalid/help</data>\n"
         "  <appinfo imperative=\"0\"><installer md5=\"\">https://downloads.bank.invalid/app.deb"
         "</installer><detect remote=\"https://downloads.bank.invalid/app.deb\" md5=\"\" "
         "version=\"1.0.0\" type=\"0\"/></appinfo>\n" +
         items + "</catalogue>\n";
}

int MakeCatalogue(int items) {
  std::string body;
  for (int i = 0; i < items; ++i) {
    std::vector<std::string> paths, digests;
    for (int f = 0; f < kFilesPerItem; ++f) {
      paths.push_back("/opt/bank/component-" + std::to_string(i) + "/lib" + std::to_string(f) +
                      ".so");
      digests.push_back(Md5(paths.back()));
    }
    body += Item(i, paths, digests);
  }
  std::cout << Catalogue(body);
  return 0;
}

int MakeFiles(const std::string& dir, int items) {
  std::string data(kFileBytes, '\0');
  std::string body;
  for (int i = 0; i < items; ++i) {
    std::vector<std::string> paths, digests;
    for (int f = 0; f < kFilesPerItem; ++f) {
      // Distinct contents per file, cheap to make.
      for (size_t b = 0; b < data.size(); b += 64) {
        std::snprintf(&data[b], 64, "%08d:%d:%zu", i, f, b);
      }
      paths.push_back(dir + "/c" + std::to_string(i) + "_" + std::to_string(f) + ".bin");
      std::ofstream(paths.back(), std::ios::binary).write(data.data(), data.size());
      digests.push_back(Md5(data));
    }
    body += Item(i, paths, digests);
  }
  std::ofstream(dir + "/catalogue.xml") << Catalogue(body);
  return 0;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Load(const std::string& resources) {
  tarnivel::paths::SetResourcesDir(resources);
  const auto start = Clock::now();
  tarnivel::GetXml();
  const double elapsed = MillisecondsSince(start);
  std::fprintf(stderr, "GetXml: %zu items in %.1f ms\n", tarnivel::g_XMLinfo.m_items.size(),
               elapsed);
  // Like tarnivel-bridge, leave without tearing the catalogue down: the assistant keeps it for
  // its whole run, so freeing it is no part of a load.
  std::fflush(nullptr);
  _exit(tarnivel::g_XMLinfo.m_items.empty() ? 1 : 0);
}

int CheckSys(const std::string& catalogue, const std::string& type) {
  std::ifstream file(catalogue, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  tarnivel::LoadCatalogueDocument(text.str(), tarnivel::g_XMLinfo);
  CountingPage page;
  const auto start = Clock::now();
  tarnivel::script_methods::check_sys(page, type);
  std::fprintf(stderr, "check_sys: %zu items in %.1f ms\n", page.scripts, MillisecondsSince(start));
  return page.scripts == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "make-catalogue") return MakeCatalogue(std::atoi(argv[2]));
  if (args.size() == 3 && args[0] == "make-files") return MakeFiles(args[1], std::atoi(argv[3]));
  if (args.size() == 2 && args[0] == "load") return Load(args[1]);
  if (args.size() == 3 && args[0] == "check-sys") return CheckSys(args[1], args[2]);
  std::fprintf(stderr, "usage: see the head of catalogue_bench.cc\n");
  return 2;
}
