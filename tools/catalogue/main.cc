// tarnivel-catalogue: seals a catalogue document for the download server, or opens an envelope
// with the assistant's own decryptor.
//
//   tarnivel-catalogue seal --public-key FILE [--material-length N] < catalogue.xml > envelope
//   tarnivel-catalogue open --private-key FILE < envelope > catalogue.xml
//
// Keys may be PEM or DER. The envelope is written without a line end: the assistant takes the
// served body byte for byte, and a trailing line feed would make it unreadable.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/openssl_handles.h"
#include "catalogue/lib_encrypt.h"
#include "catalogue/rsa_keys.h"
#include "catalogue/secret_bytes.h"
#include "base/program_info.h"
#include "tools/catalogue/catalogue_seal.h"

namespace {

constexpr char kUsage[] =
    "usage: tarnivel-catalogue seal --public-key FILE [--material-length N] < document\n"
    "       tarnivel-catalogue open --private-key FILE < envelope\n";

std::string Help() {
  return "usage: tarnivel-catalogue seal --public-key FILE [--material-length N] < document\n"
         "       tarnivel-catalogue open --private-key FILE < envelope\n"
         "Seals a catalogue document into the envelope that the assistant downloads, or\n"
         "opens an envelope with the assistant's own decryptor. Keys may be PEM or DER.\n"
         "\n"
         "  seal  encrypt standard input for the RSA public key in FILE; the envelope\n"
         "        goes to standard output, without a line end\n"
         "        --material-length N  bytes of fresh key material in the RSA block\n"
         "                             (default " +
         std::to_string(tarnivel::tools::kDefaultMaterialLength) +
         ")\n"
         "  open  decrypt the envelope on standard input with the RSA private key in FILE\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "See tarnivel-catalogue(1).\n";
}

struct Options {
  std::string command;
  std::string key_file;
  size_t material_length = tarnivel::tools::kDefaultMaterialLength;
};

int UsageError() {
  std::cerr << kUsage;
  return 2;
}

bool ParseLength(const char* text, size_t& length) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-' || value == 0 || value > 4096) return false;
  length = static_cast<size_t>(value);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.command = argv[1];
  const std::string key_option = options.command == "seal"   ? "--public-key"
                                 : options.command == "open" ? "--private-key"
                                                             : "";
  if (key_option.empty()) return false;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == key_option && i + 1 < argc) {
      options.key_file = argv[++i];
    } else if (options.command == "seal" && argument == "--material-length" && i + 1 < argc) {
      if (!ParseLength(argv[++i], options.material_length)) return false;
    } else {
      return false;
    }
  }
  return !options.key_file.empty();
}

bool ReadWholeFile(const std::string& path, tarnivel::SecretBytes& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  contents.resize(text.size());
  std::copy(text.begin(), text.end(), contents.data());
  OPENSSL_cleanse(text.data(), text.size());
  return true;
}

std::string ReadStandardInput() {
  std::ostringstream buffer;
  buffer << std::cin.rdbuf();
  return buffer.str();
}

void WriteStandardOutput(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string_view View(const tarnivel::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

int Seal(const Options& options) {
  tarnivel::SecretBytes key_bytes;
  if (!ReadWholeFile(options.key_file, key_bytes)) {
    std::cerr << "tarnivel-catalogue: cannot read " << options.key_file << "\n";
    return 1;
  }
  tarnivel::EvpPkeyPtr key = tarnivel::DecodeRsaPublicKey(View(key_bytes));
  if (!key) {
    std::cerr << "tarnivel-catalogue: " << options.key_file << " holds no RSA key\n";
    return 1;
  }
  const std::optional<std::string> envelope =
      tarnivel::tools::SealCatalogue(key.get(), ReadStandardInput(), options.material_length);
  if (!envelope) {
    std::cerr << "tarnivel-catalogue: cannot seal (material length must be 1 to "
              << EVP_PKEY_get_size(key.get()) - 11 << " for this key)\n";
    return 1;
  }
  WriteStandardOutput(*envelope);
  return 0;
}

int Open(const Options& options) {
  tarnivel::SecretBytes key_bytes;
  if (!ReadWholeFile(options.key_file, key_bytes)) {
    std::cerr << "tarnivel-catalogue: cannot read " << options.key_file << "\n";
    return 1;
  }
  const tarnivel::LibEncrypt decryptor(View(key_bytes));
  key_bytes.Wipe();
  if (!decryptor.has_key()) {
    std::cerr << "tarnivel-catalogue: " << options.key_file << " holds no RSA private key\n";
    return 1;
  }
  const std::string document = decryptor.DecryptConfig(ReadStandardInput());
  if (document.empty()) {
    std::cerr << "tarnivel-catalogue: the envelope does not open with this key\n";
    return 1;
  }
  WriteStandardOutput(document);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tarnivel::AnswerHelpOrVersion(argc, argv, "tarnivel-catalogue", Help())) {
    return *status;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return UsageError();
  return options.command == "seal" ? Seal(options) : Open(options);
}
