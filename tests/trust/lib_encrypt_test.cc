/*
 * Tests LibEncrypt, which opens sealed catalogue envelopes with an RSA private key. The envelope
 * is strict Base64 whose decoded bytes start with one RSA block the size of the key, holding key
 * material. Then comes AES-encrypted document data, whose key and IV are derived by repeating that
 * material. Envelopes come from tools::SealCatalogue or are built raw by the fixtures with a
 * chosen AES key and IV. Any unusable text, envelope or key must give empty output. Deployed()
 * loads its key from the resources folder that paths::SetResourcesDir selects.
 */
#include "trust/lib_encrypt.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "base/paths.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/temp_home.h"
#include "tools/catalogue/catalogue_seal.h"

namespace tarnivel {
namespace {

using testing::Base64;
using testing::RawEnvelope;
using testing::TestKey;

// The name attribute holds multi-byte non-ASCII bytes, so a round trip must keep them intact.
const std::string kDocument = "<catalogue><item type=\"a\" name=\"\xE4\xB8\xAD\"/></catalogue>";

// Builds a decryptor from the DER private key of the fixture test key of the given size.
LibEncrypt Decryptor(int bits = 2048) {
  return LibEncrypt(testing::PrivateKeyDer(TestKey(bits)));
}

TEST(Base64Decode, AcceptsOnlyStrictText) {
  struct Case {
    std::string text;
    bool accepted;
    std::string bytes;
  };
  const Case cases[] = {
      {"", true, ""},
      {"QUJD", true, "ABC"},
      {"QUJDREVG", true, "ABCDEF"},
      {"QUJDRA==", true, "ABCD"},   // "==": 3n - 2 bytes
      {"QUJDREU=", true, "ABCDE"},  // "=": 3n - 1 bytes
      {"QUJDRA", false, ""},        // 4n + 2 characters
      {"QUJDREU", false, ""},
      {"QUJD\n", false, ""},  // a trailing line feed breaks the length
      {"QU\nJ", false, ""},   // a line break inside
      {"QU J", false, ""},
      {"QUJ*", false, ""},      // outside the alphabet
      {"QUJDR===", false, ""},  // three "="
  };
  for (const Case& c : cases) {
    // The output starts as "stale" so an accepted empty input must really clear it; after a
    // rejection the output is not checked.
    std::string decoded = "stale";
    EXPECT_EQ(LibEncrypt::Base64Decode(c.text, decoded), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(decoded, c.bytes) << c.text;
    }
  }
}

// The reference: EVP_DecodeBlock over the whole text, then the length and padding rules.
bool ReferenceBase64Decode(const std::string& text, std::string& decoded) {
  // Applies the strict rules around EVP_DecodeBlock. The whole text length must be a multiple of
  // four, at most two '=' may end it, and the zero bytes EVP_DecodeBlock emits for padding are
  // trimmed. For example, "QUJDRA==" decodes to 6 bytes, and dropping 2 for padding leaves "ABCD".
  decoded.clear();
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') {
    padding = text[text.size() - 2] == '=' ? 2 : 1;
    if (padding == 2 && text[text.size() - 3] == '=') return false;
  }
  // The buffer holds three bytes per four characters, plus three spare bytes.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  // A negative length is EVP_DecodeBlock's rejection; a length shorter than the padding leaves
  // nothing to trim.
  if (length < 0 || static_cast<size_t>(length) < padding) return false;
  decoded = out.substr(0, static_cast<size_t>(length) - padding);
  return true;
}

// Whatever odd bytes a long text holds, at its ends or anywhere inside, the outcome is the
// reference's.
TEST(Base64Decode, MatchesEvpDecodeBlockOnTheWholeText) {
  // 204,800 bytes make 68,267 four-character groups, 273,068 characters, ending in one '=' because
  // 204,800 leaves two bytes over a multiple of three.
  const std::string valid = Base64(std::string(200 * 1024, '\x5A'));
  std::vector<std::string> texts;
  const std::string odd_bytes[] = {
      " ", "\t", "\n", "\r", "-", "=", "*", std::string(1, '\0'), "    ", "\n\n\n\n", "===="};
  for (const std::string& odd : odd_bytes) {
    // At valid.size() the replace covers zero characters, so both the replaced and the inserted
    // variant append the odd bytes.
    for (size_t position : {size_t{0}, size_t{1}, size_t{65536}, size_t{65535}, size_t{131072},
                            valid.size() - 4, valid.size()}) {
      std::string replaced = valid;
      replaced.replace(position, std::min(odd.size(), valid.size() - position), odd);
      texts.push_back(replaced);
      std::string inserted = valid;
      inserted.insert(position, odd);
      texts.push_back(inserted);
    }
    // These two overwrite the first or last characters, so the length stays that of the valid
    // text.
    texts.push_back(odd + valid.substr(odd.size()));
    texts.push_back(valid.substr(0, valid.size() - odd.size()) + odd);
    texts.push_back(odd + "QUJD" + odd);
  }
  // The fixed seed gives the same random texts on every run.
  std::mt19937 random(7);
  // The NUL that ends the literal is one of the replacements too.
  static constexpr char kReplacements[] = " \t\n\r-=*A/+";
  for (int i = 0; i < 300; ++i) {
    // The prefix is 0 to 39 whole groups taken before the final '=', so it is valid until up to
    // two of its characters are overwritten.
    std::string text = valid.substr(0, 4 * (random() % 40));
    const int changes = static_cast<int>(random() % 3);
    for (int c = 0; c < changes && !text.empty(); ++c) {
      text[random() % text.size()] = kReplacements[random() % sizeof kReplacements];
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::string expected;
    std::string decoded;
    const bool accepted = ReferenceBase64Decode(text, expected);
    // Failing texts may be 270,000 characters long, so only their first 80 are printed.
    ASSERT_EQ(LibEncrypt::Base64Decode(text, decoded), accepted) << text.substr(0, 80);
    ASSERT_EQ(decoded, expected) << text.substr(0, 80);
  }
}

TEST(DecryptConfig, OpensWhatTheToolSeals) {
  const LibEncrypt decryptor = Decryptor();
  ASSERT_TRUE(decryptor.has_key());
  // The block size in bytes is the key size in bits over eight: 2048 / 8 = 256, and 4096 / 8 = 512
  // in the next test.
  EXPECT_EQ(decryptor.rsa_block_size(), 256u);
  for (size_t material_length : {size_t{1}, size_t{16}, size_t{32}, size_t{64}, size_t{245}}) {
    const auto envelope = tools::SealCatalogue(TestKey(), kDocument, material_length);
    ASSERT_TRUE(envelope) << material_length;
    EXPECT_EQ(decryptor.DecryptConfig(*envelope), kDocument) << material_length;
  }
}

TEST(DecryptConfig, BlockSizeFollowsTheKey) {
  const LibEncrypt decryptor = Decryptor(4096);
  EXPECT_EQ(decryptor.rsa_block_size(), 512u);
  EXPECT_EQ(decryptor.DecryptConfig(*tools::SealCatalogue(TestKey(4096), kDocument)), kDocument);
}

// Envelopes built here with explicit AES key and IV pin the derivation down: the material is
// repeated to 64 bytes, the key is its first 32 bytes and the IV its first 16.
TEST(DecryptConfig, DerivesKeyAndIvByRepeatingTheMaterial) {
  const std::string sixteen = "0123456789abcdef";
  const std::string long_material(100, 'x');
  struct Case {
    std::string material, aes_key, aes_iv;
  };
  // "abc" repeated to 64 bytes gives the key and IV shown: 32 = 10 × 3 + 2, so the key ends in
  // "ab", and 16 = 5 × 3 + 1, so the IV ends in "a". The 100-byte material needs no repeating.
  const Case cases[] = {
      {sixteen, sixteen + sixteen, sixteen},
      {"k", std::string(32, 'k'), std::string(16, 'k')},
      {"abc", "abcabcabcabcabcabcabcabcabcabcab", "abcabcabcabcabca"},
      {long_material, long_material.substr(0, 32), long_material.substr(0, 16)},
  };
  const LibEncrypt decryptor = Decryptor();
  for (const Case& c : cases) {
    const std::string envelope =
        Base64(RawEnvelope(TestKey(), c.material, kDocument, c.aes_key, c.aes_iv));
    EXPECT_EQ(decryptor.DecryptConfig(envelope), kDocument) << c.material;
  }
}

TEST(DecryptConfig, BadFinalPaddingKeepsTheEarlierBlocks) {
  const std::string material = "0123456789abcdef";
  // Three whole blocks without padding: the last byte, 0x00, is no valid padding.
  const std::string blocks = std::string(32, 'A') + std::string(15, 'B') + std::string(1, '\0');
  const std::string envelope = Base64(
      RawEnvelope(TestKey(), material, blocks, material + material, material, /*pad=*/false));
  // The 48 bytes are three 16-byte blocks. Only the first two come back: the last block, whose
  // padding fails, is dropped whole rather than returned raw.
  EXPECT_EQ(Decryptor().DecryptConfig(envelope), std::string(32, 'A'));
}

TEST(DecryptConfig, LongDocuments) {
  std::string document;
  // More than 300 KiB of items make the document span many Base64 and AES blocks.
  for (int i = 0; document.size() < 300 * 1024; ++i) {
    document += "<item type=\"t" + std::to_string(i) + "\" name=\"\xE4\xB8\xAD\"/>\n";
  }
  const LibEncrypt decryptor = Decryptor();
  EXPECT_EQ(decryptor.DecryptConfig(testing::SealForTests(document)), document);

  const std::string material = "0123456789abcdef";
  std::string blocks = document.substr(0, 200 * 1024);
  blocks.back() = '\0';  // no valid padding
  const std::string envelope = Base64(
      RawEnvelope(TestKey(), material, blocks, material + material, material, /*pad=*/false));
  // 204,800 bytes are exactly 12,800 AES blocks, and bad final padding costs only the last 16
  // bytes.
  EXPECT_EQ(decryptor.DecryptConfig(envelope), blocks.substr(0, blocks.size() - 16));

  std::string damaged = testing::SealForTests(document);
  damaged[damaged.size() - 1000] = '*';  // deep inside: nothing of the document comes out
  EXPECT_EQ(decryptor.DecryptConfig(damaged), "");
  // A blank is also outside strict Base64, so it too yields no text at all.
  damaged[damaged.size() - 1000] = ' ';
  EXPECT_EQ(decryptor.DecryptConfig(damaged), "");
}

TEST(DecryptConfig, UnusableEnvelopesGiveEmptyText) {
  const std::string sealed = testing::SealForTests(kDocument);
  std::string decoded;
  // Decoding the sealed text gives the raw envelope, whose first 256 bytes are the RSA block for
  // the 2048-bit key; the cases below cut, replace or keep that block.
  ASSERT_TRUE(LibEncrypt::Base64Decode(sealed, decoded));
  const std::string material = "0123456789abcdef";
  const std::string rsa_block_only =
      RawEnvelope(TestKey(), material, "", material + material, material, false);
  // An RSA block holding no material is joined to the AES data of a real envelope, so the empty
  // material alone must cause the refusal.
  const std::string empty_material_block =
      RawEnvelope(TestKey(), "", "", material + material, material, false) + decoded.substr(256);

  struct Case {
    const char* what;
    std::string envelope;
  };
  const Case cases[] = {
      {"trailing line feed", sealed + "\n"},
      {"plain XML", kDocument},
      {"shorter than one RSA block", Base64(decoded.substr(0, 255))},
      {"nothing after the RSA block", Base64(rsa_block_only)},
      {"RSA block of zero bytes of material", Base64(empty_material_block)},
      {"damaged RSA block", Base64(std::string(256, '\x01') + decoded.substr(256))},
      {"sealed for another key", *tools::SealCatalogue(TestKey(3072), kDocument)},
      {"empty", ""},
  };
  const LibEncrypt decryptor = Decryptor();
  for (const Case& c : cases) EXPECT_EQ(decryptor.DecryptConfig(c.envelope), "") << c.what;
}

TEST(DecryptConfig, KeysLoadFromDerAndPemButNotFromAnythingElse) {
  const std::string envelope = testing::SealForTests(kDocument);
  EXPECT_EQ(LibEncrypt(testing::PrivateKeyDer(TestKey())).DecryptConfig(envelope), kDocument);
  EXPECT_EQ(LibEncrypt(testing::PrivateKeyPem(TestKey())).DecryptConfig(envelope), kDocument);
  // A public key in PEM is refused like garbage, because decrypting needs the private key.
  for (const std::string& not_a_key :
       {std::string(), std::string("garbage"), testing::PublicKeyPem(TestKey())}) {
    const LibEncrypt decryptor(not_a_key);
    EXPECT_FALSE(decryptor.has_key());
    EXPECT_EQ(decryptor.DecryptConfig(envelope), "");
  }
}

TEST(DeployedDecryptor, ReadsTheKeyFileOfTheResourcesFolder) {
  testing::TempDir resources;
  testing::MakeResourcesFolder(resources.path());
  testing::TempDir without_key;
  // The resources folder is process-wide, so it is saved here and restored at the end for later
  // tests.
  const std::string previous = paths::ResourcesDir();

  paths::SetResourcesDir(resources.path());
  const auto deployed = LibEncrypt::Deployed();
  // Two calls for the same folder return equal handles, so the loaded decryptor is shared.
  EXPECT_EQ(deployed, LibEncrypt::Deployed()) << "loaded once and shared";
  EXPECT_EQ(deployed->DecryptConfig(testing::SealForTests(kDocument)), kDocument);

  paths::SetResourcesDir(without_key.path());
  // After the folder changes, Deployed reflects the new folder, which has no key file, instead of
  // keeping the first folder's key.
  EXPECT_FALSE(LibEncrypt::Deployed()->has_key());
  EXPECT_EQ(LibEncrypt::Deployed()->DecryptConfig(testing::SealForTests(kDocument)), "");

  // A pipe in the key file's place, with no writer, is neither waited for nor read.
  testing::TempDir pipe_for_key;
  paths::SetResourcesDir(pipe_for_key.path());
  // A blocking open for reading on a FIFO with no writer waits indefinitely, so the next check
  // returning at all shows the key loader does not block on it.
  ASSERT_EQ(mkfifo(LibEncrypt::DeployedKeyPath().c_str(), 0600), 0);
  EXPECT_FALSE(LibEncrypt::Deployed()->has_key());
  paths::SetResourcesDir(previous);
}

}  // namespace
}  // namespace tarnivel
