// tarnivel-catalogue: seals a catalogue document for the download server, or opens an envelope
// with the assistant's own decryptor; signs an envelope with the bank's Ed25519 key, or checks
// a signature as the assistant does.
//
//   tarnivel-catalogue seal --public-key FILE [--material-length N] < catalogue.xml > envelope
//   tarnivel-catalogue open --private-key FILE < envelope > catalogue.xml
//   tarnivel-catalogue sign --private-key KEY.pem < envelope > envelope.sig
//   tarnivel-catalogue verify --public-key catalogue-signing.pem --signature envelope.sig <
//   envelope
//
// RSA keys may be PEM or DER. The envelope is written without a line end: the assistant takes the
// served body byte for byte, and a trailing line feed would make it unreadable.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/openssl_handles.h"
#include "base/program_info.h"
#include "tools/catalogue/catalogue_seal.h"
#include "trust/catalogue_signature.h"
#include "trust/lib_encrypt.h"
#include "trust/rsa_keys.h"
#include "trust/secret_bytes.h"

namespace {

// Printed alone on a command-line error; Help adds the per-command detail after it.
constexpr char kUsage[] =
    "usage: tarnivel-catalogue seal --public-key FILE [--material-length N] < document\n"
    "       tarnivel-catalogue open --private-key FILE < envelope\n"
    "       tarnivel-catalogue sign --private-key FILE < envelope\n"
    "       tarnivel-catalogue verify --public-key FILE --signature FILE < envelope\n";

std::string Help() {
  return std::string(kUsage) +
         "Seals a catalogue document into the envelope that the assistant downloads, or\n"
         "opens an envelope with the assistant's own decryptor (RSA keys, PEM or DER).\n"
         "Signs an envelope with the bank's Ed25519 signing key, or checks a signature as\n"
         "the assistant does.\n"
         "\n"
         "  seal  encrypt standard input for the RSA public key in FILE; the envelope\n"
         "        goes to standard output, without a line end\n"
         "        --material-length N  bytes of fresh key material in the RSA block\n"
         "                             (default " +
         std::to_string(tarnivel::tools::kDefaultMaterialLength) +
         ")\n"
         "  open  decrypt the envelope on standard input with the RSA private key in FILE\n"
         "  sign  sign the envelope on standard input, exactly as it will be served, with\n"
         "        the Ed25519 private key in FILE; the signature (Base64, one line) goes to\n"
         "        standard output, to be served at the catalogue's address with \".sig\"\n"
         "  verify  check the signature in the file of --signature against the envelope\n"
         "        on standard input and the Ed25519 public key (PEM) in FILE; exit status\n"
         "        0 when it holds\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "See tarnivel-catalogue(1).\n";
}

// Filled by ParseOptions. Every command needs key_file; only verify needs signature_file.
struct Options {
  std::string command;
  std::string key_file;
  std::string signature_file;
  // Keeps the default unless seal is given --material-length.
  size_t material_length = tarnivel::tools::kDefaultMaterialLength;
};

// Status 2 marks a malformed command line, while a command that fails after parsing returns 1.
int UsageError() {
  std::cerr << kUsage;
  return 2;
}

// Accepts only plain decimal text from 1 to 4096. An empty string fails because end stays at text,
// and "32k" fails because end does not reach the terminator. A leading minus is refused
// explicitly, since strtoull would otherwise wrap "-1" into a huge value.
bool ParseLength(const char* text, size_t& length) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-' || value == 0 || value > 4096) return false;
  length = static_cast<size_t>(value);
  return true;
}

// The option that names each command's key file.
std::string KeyOption(const std::string& command) {
  if (command == "seal" || command == "verify") return "--public-key";
  if (command == "open" || command == "sign") return "--private-key";
  return {};
}

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.command = argv[1];
  // An unknown command yields an empty key option and fails here, before any argument is read.
  const std::string key_option = KeyOption(options.command);
  if (key_option.empty()) return false;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    // Each option consumes the next argument as its value. An option given last without a value,
    // an option that belongs to another command, or any stray word falls through to the final else
    // and fails the parse. A repeated option overwrites the earlier value.
    if (argument == key_option && i + 1 < argc) {
      options.key_file = argv[++i];
    } else if (options.command == "seal" && argument == "--material-length" && i + 1 < argc) {
      if (!ParseLength(argv[++i], options.material_length)) return false;
    } else if (options.command == "verify" && argument == "--signature" && i + 1 < argc) {
      options.signature_file = argv[++i];
    } else {
      return false;
    }
  }
  // Checked only after the loop, because --signature may come before or after the key option.
  if (options.command == "verify" && options.signature_file.empty()) return false;
  return !options.key_file.empty();
}

// Reads the file in binary. The intermediate string is cleansed so that key bytes do not stay in a
// freed buffer. An empty file succeeds with empty contents and is then rejected by the key
// decoder.
bool ReadWholeFile(const std::string& path, tarnivel::SecretBytes& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  contents.resize(text.size());
  std::copy(text.begin(), text.end(), contents.data());
  OPENSSL_cleanse(text.data(), text.size());
  return true;
}

// Reads standard input to end of file; empty input gives an empty string.
std::string ReadStandardInput() {
  std::ostringstream buffer;
  buffer << std::cin.rdbuf();
  return buffer.str();
}

// Writes the bytes exactly, adding no line end, since the envelope must be served unchanged. The
// flush happens before main returns its status.
void WriteStandardOutput(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Borrows the bytes without copying, so the view is only good while `bytes` stays unchanged.
std::string_view View(const tarnivel::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads and decodes the RSA public key, then seals all of standard input with the parsed material
// length.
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
    // The message assumes the material length is the cause. For a 2048-bit key it prints 245.
    std::cerr << "tarnivel-catalogue: cannot seal (material length must be 1 to "
              << EVP_PKEY_get_size(key.get()) - 11 << " for this key)\n";
    return 1;
  }
  WriteStandardOutput(*envelope);
  return 0;
}

// Opens the envelope with LibEncrypt, the assistant's own decryptor. The key bytes are wiped as
// soon as the decryptor has been constructed from them.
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
  // An empty result counts as failure whatever its cause, so an envelope around an empty document
  // is reported as not opening.
  if (document.empty()) {
    std::cerr << "tarnivel-catalogue: the envelope does not open with this key\n";
    return 1;
  }
  WriteStandardOutput(document);
  return 0;
}

// Signs standard input exactly as read, with no trimming. The key bytes are wiped right after
// decoding, before the key is checked.
int Sign(const Options& options) {
  tarnivel::SecretBytes key_bytes;
  if (!ReadWholeFile(options.key_file, key_bytes)) {
    std::cerr << "tarnivel-catalogue: cannot read " << options.key_file << "\n";
    return 1;
  }
  const tarnivel::EvpPkeyPtr key = tarnivel::DecodeSigningPrivateKey(View(key_bytes));
  key_bytes.Wipe();
  if (!key) {
    std::cerr << "tarnivel-catalogue: " << options.key_file << " holds no Ed25519 private key\n";
    return 1;
  }
  const std::optional<std::string> signature =
      tarnivel::SignEnvelope(key.get(), ReadStandardInput());
  if (!signature) {
    std::cerr << "tarnivel-catalogue: cannot sign\n";
    return 1;
  }
  WriteStandardOutput(*signature);
  return 0;
}

// Reads both files before decoding the key, so either unreadable file is reported first.
int Verify(const Options& options) {
  tarnivel::SecretBytes key_bytes;
  tarnivel::SecretBytes signature;
  if (!ReadWholeFile(options.key_file, key_bytes)) {
    std::cerr << "tarnivel-catalogue: cannot read " << options.key_file << "\n";
    return 1;
  }
  if (!ReadWholeFile(options.signature_file, signature)) {
    std::cerr << "tarnivel-catalogue: cannot read " << options.signature_file << "\n";
    return 1;
  }
  const tarnivel::EvpPkeyPtr key = tarnivel::DecodeSigningPublicKey(View(key_bytes));
  if (!key) {
    std::cerr << "tarnivel-catalogue: " << options.key_file
              << " holds no Ed25519 public key (SubjectPublicKeyInfo PEM)\n";
    return 1;
  }
  // SignatureProblem returns a message when the check fails and no value when it holds, so status
  // 0 means the signature verified.
  if (const std::optional<std::string> problem =
          tarnivel::SignatureProblem(key.get(), ReadStandardInput(), View(signature))) {
    std::cerr << "tarnivel-catalogue: " << *problem << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// --help and --version are answered before option parsing and end the program with their own
// status.
int main(int argc, char** argv) {
  if (auto status = tarnivel::AnswerHelpOrVersion(argc, argv, "tarnivel-catalogue", Help())) {
    return *status;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return UsageError();
  if (options.command == "seal") return Seal(options);
  if (options.command == "open") return Open(options);
  if (options.command == "sign") return Sign(options);
  // ParseOptions accepts only the four commands, so whatever reaches this point is verify.
  return Verify(options);
}
