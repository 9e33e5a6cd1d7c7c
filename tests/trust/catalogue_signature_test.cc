// The signing key file's rules and the signature over the envelope, with keys the tests make.
#include "trust/catalogue_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using State = SigningKey::State;

// Each case lays the key file out on disk and loads it under both owner policies; group- or
// world-writable files pass for kAnyone but not for kThisUserOrRoot, while links, folders, other
// key types, and damaged or empty files are refused under both.
TEST(SigningKeyFile, OnlyAPlainEd25519PublicKeyOfTheRightOwnerIsUsable) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/catalogue-signing.pem";
  const std::string good = testing::SigningPublicKeyPem(testing::TestSigningKey());
  struct Case {
    const char* what;
    std::function<void()> make;
    State anyone;      // what the assistant finds
    State privileged;  // what the privileged side finds
  };
  // Returns a step that writes `text` and sets `mode`; text and mode are copied into it, and path
  // is read by reference when it runs, so the ASSERT inside ends only that step.
  const auto write = [&path](const std::string& text, mode_t mode) {
    return [&path, text, mode] {
      testing::WriteFile(path, text);
      ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
  };
  // The private key gets mode 0600, so it fails on its form alone and not on its permissions.
  const Case cases[] = {
      {"no file", [] {}, State::kAbsent, State::kAbsent},
      {"the public key", write(good, 0644), State::kUsable, State::kUsable},
      {"the public key with a line before it", write("\n" + good, 0644), State::kUsable,
       State::kUsable},
      {"writable by the group", write(good, 0664), State::kUsable, State::kUnusable},
      {"writable by everybody", write(good, 0646), State::kUsable, State::kUnusable},
      {"an RSA public key", write(testing::PublicKeyPem(testing::TestKey()), 0644),
       State::kUnusable, State::kUnusable},
      {"the private key", write(testing::SigningPrivateKeyPem(testing::TestSigningKey()), 0600),
       State::kUnusable, State::kUnusable},
      {"a damaged key", write(good.substr(0, good.size() / 2), 0644), State::kUnusable,
       State::kUnusable},
      {"an empty file", write("", 0644), State::kUnusable, State::kUnusable},
      {"a folder", [&path] { std::filesystem::create_directory(path); }, State::kUnusable,
       State::kUnusable},
      {"a link to the key",
       [&dir, &path, &good] {
         testing::WriteFile(dir.path() + "/real.pem", good);
         std::filesystem::create_symlink(dir.path() + "/real.pem", path);
       },
       State::kUnusable, State::kUnusable},
      {"a link to nothing",
       [&dir, &path] { std::filesystem::create_symlink(dir.path() + "/missing.pem", path); },
       State::kUnusable, State::kUnusable},
  };
  for (const Case& c : cases) {
    // Clears what the previous case made; remove_all removes a link itself, not its target.
    std::filesystem::remove_all(path);
    c.make();
    const SigningKey anyone = LoadSigningKey(path, KeyFileOwners::kAnyone);
    const SigningKey privileged = LoadSigningKey(path, KeyFileOwners::kThisUserOrRoot);
    EXPECT_EQ(anyone.state, c.anyone) << c.what << ": " << anyone.problem;
    EXPECT_EQ(privileged.state, c.privileged) << c.what << ": " << privileged.problem;
    // A key object exists exactly when the state is usable.
    EXPECT_EQ(privileged.key != nullptr, c.privileged == State::kUsable) << c.what;
    // Every refusal says why, naming the file.
    if (privileged.state == State::kUnusable) {
      EXPECT_NE(privileged.problem.find(path), std::string::npos) << c.what;
    }
  }
}

TEST(SigningKeyFile, TheKeyOfAnotherUserIsNotTrustedByThePrivilegedSide) {
  // Giving a file to another owner needs root, so the test skips otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  testing::TempDir dir;
  const std::string path = dir.path() + "/catalogue-signing.pem";
  testing::WriteFile(path, testing::SigningPublicKeyPem(testing::TestSigningKey()));
  // uid and gid 65534 are not root, and root is the user running this test, so the file has
  // neither allowed owner.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(LoadSigningKey(path, KeyFileOwners::kThisUserOrRoot).state, State::kUnusable);
  EXPECT_EQ(LoadSigningKey(path, KeyFileOwners::kAnyone).state, State::kUsable);
}

TEST(SignatureText, IsTheBase64OfSixtyFourBytesWithBlanksOnlyAround) {
  const std::string text = testing::SignForTests("envelope");
  // Drops the last character of SignForTests' text to leave the bare base64.
  const std::string base64 = text.substr(0, text.size() - 1);
  // 64 bytes make 22 groups of three, the last one short, which gives 22 × 4 = 88 characters with
  // padding.
  ASSERT_EQ(base64.size(), 88u);
  struct Case {
    std::string text;
    bool accepted;
  };
  // 84 characters decode to 21 × 3 = 63 bytes; 65 bytes also encode to 88 characters, so the
  // length is checked after decoding; a line break inside or a '!' is rejected, while blanks
  // around are trimmed.
  const Case cases[] = {
      {base64, true},
      {text, true},
      {" \t\r\n" + base64 + "\r\n\r\n", true},
      {base64.substr(0, 44) + "\n" + base64.substr(44), false},
      {base64.substr(0, 84), false},                   // 63 bytes
      {testing::Base64(std::string(65, 'x')), false},  // 65 bytes
      {base64.substr(0, 87) + "!", false},
      {"", false},
      {"\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeSignatureText(c.text).has_value(), c.accepted) << "[" << c.text << "]";
  }
}

TEST(EnvelopeSignature, HoldsForExactlyTheSignedBytesAndTheSigningKey) {
  const std::string envelope = testing::SealForTests("<catalogue/>");
  EVP_PKEY* bank = testing::TestSigningKey(0);
  EVP_PKEY* other_bank = testing::TestSigningKey(1);
  std::string flipped = envelope;
  // Flips the low bit of the middle byte.
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string signature = testing::SignForTests(envelope, bank);
  struct Case {
    const char* what;
    std::string envelope;
    std::string signature;
    bool good;
  };
  // The tool's SignEnvelope must yield a signature that verifies against the same key.
  const Case cases[] = {
      {"the signed envelope", envelope, signature, true},
      {"signed by the tool's code", envelope, SignEnvelope(bank, envelope).value_or(""), true},
      {"a bit flipped", flipped, signature, false},
      {"a line feed added", envelope + "\n", signature, false},
      {"another bank's signature", envelope, testing::SignForTests(envelope, other_bank), false},
      {"the signature of another envelope", envelope, testing::SignForTests(flipped, bank), false},
      {"no signature", envelope, "", false},
      {"garbled", envelope, std::string(88, 'A'), false},
  };
  for (const Case& c : cases) {
    // SignatureProblem gives no value when the signature holds.
    EXPECT_EQ(!SignatureProblem(bank, c.envelope, c.signature).has_value(), c.good) << c.what;
  }
  // Only an Ed25519 private key signs.
  EXPECT_FALSE(SignEnvelope(testing::TestKey(), envelope).has_value());
}

TEST(EnvelopeSignature, KeysComeOnlyInTheirOwnForms) {
  EVP_PKEY* key = testing::TestSigningKey();
  // Each decoder accepts only its own PEM form of an Ed25519 key; the other form and RSA keys
  // decode to null.
  EXPECT_NE(DecodeSigningPublicKey(testing::SigningPublicKeyPem(key)), nullptr);
  EXPECT_NE(DecodeSigningPrivateKey(testing::SigningPrivateKeyPem(key)), nullptr);
  EXPECT_EQ(DecodeSigningPublicKey(testing::SigningPrivateKeyPem(key)), nullptr);
  EXPECT_EQ(DecodeSigningPrivateKey(testing::SigningPublicKeyPem(key)), nullptr);
  EXPECT_EQ(DecodeSigningPrivateKey(testing::PrivateKeyPem(testing::TestKey())), nullptr);
  EXPECT_EQ(DecodeSigningPublicKey(testing::PublicKeyPem(testing::TestKey())), nullptr);
}

}  // namespace
}  // namespace tarnivel
