// tarnivel-catalogue as the bank's deployment runs it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/temp_home.h"
#include "trust/catalogue_signature.h"
#include "trust/lib_encrypt.h"

namespace tarnivel {
namespace {

// status stays -1 when the tool could not be started or the exchange failed, so a check expecting
// 0, 1 or 2 fails instead of passing.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Takes ownership of a GBytes, which may be null when a pipe gave nothing; the copy is bounded by
// size, so zero bytes in the output are kept.
std::string TextOf(GBytesPtr bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

// Runs the tool binary whose path is fixed at build time, with all three pipes. A single
// g_subprocess_communicate call writes stdin and drains both outputs together, so the child can
// never block on a full pipe while this side is still writing.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& input) {
  // A tool that refuses its arguments exits without reading its input: writing the rest must
  // fail with EPIPE, not end this process.
  std::signal(SIGPIPE, SIG_IGN);
  // The vector points into arguments, which outlive the spawn, and ends with the null that
  // g_subprocess_newv requires.
  std::vector<const char*> argv{TARNIVEL_CATALOGUE_TOOL_PATH};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const GObjectPtr<GSubprocess> process(g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE),
      nullptr));
  if (process == nullptr) return {};
  const GBytesPtr in(g_bytes_new(input.data(), input.size()));
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  ToolRun run;
  // Only a completed exchange sets status; out and err are wrapped afterwards in every case, so
  // their buffers are always released.
  if (g_subprocess_communicate(process.get(), in.get(), nullptr, &out, &err, nullptr)) {
    run.status = g_subprocess_get_exit_status(process.get());
  }
  run.out = TextOf(GBytesPtr(out));
  run.err = TextOf(GBytesPtr(err));
  return run;
}

// Writes into a fresh folder every key form the tool must accept or refuse: the default RSA key as
// private and public DER and PEM, a 3072-bit key that matches nothing, the default Ed25519 pair,
// and a second Ed25519 public key.
class CatalogueTool : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(Path("private.der"), testing::PrivateKeyDer(testing::TestKey()));
    testing::WriteFile(Path("private.pem"), testing::PrivateKeyPem(testing::TestKey()));
    testing::WriteFile(Path("public.pem"), testing::PublicKeyPem(testing::TestKey()));
    testing::WriteFile(Path("public.der"), testing::PublicKeyDer(testing::TestKey()));
    testing::WriteFile(Path("other.der"), testing::PrivateKeyDer(testing::TestKey(3072)));
    testing::WriteFile(Path("signing.pem"),
                       testing::SigningPrivateKeyPem(testing::TestSigningKey()));
    testing::WriteFile(Path("catalogue-signing.pem"),
                       testing::SigningPublicKeyPem(testing::TestSigningKey()));
    testing::WriteFile(Path("other-signing.pem"),
                       testing::SigningPublicKeyPem(testing::TestSigningKey(1)));
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  testing::TempDir dir_;
  // The name holds non-ASCII bytes, so the round trip must keep the bytes unchanged.
  const std::string document_ =
      "<catalogue>\n  <item type=\"A\" name=\"\xE4\xB8\xAD\"/>\n</catalogue>\n";
};

TEST_F(CatalogueTool, SealsWithEitherPublicKeyFormAndOpensWithEitherPrivateForm) {
  // private.pem is in the public-key list: a private key file holds the public part, and sealing
  // with it must work too.
  for (const char* public_key : {"public.pem", "public.der", "private.pem"}) {
    const ToolRun sealed = RunTool({"seal", "--public-key", Path(public_key)}, document_);
    ASSERT_EQ(sealed.status, 0) << public_key;
    // One unbroken Base64 run, no line end, as the server must serve it.
    EXPECT_EQ(sealed.out.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    // Opening the tool's envelope with the bridge's own decryption shows that the two agree on the
    // format.
    EXPECT_EQ(LibEncrypt(testing::PrivateKeyDer(testing::TestKey())).DecryptConfig(sealed.out),
              document_);
    for (const char* private_key : {"private.der", "private.pem"}) {
      const ToolRun opened = RunTool({"open", "--private-key", Path(private_key)}, sealed.out);
      EXPECT_EQ(opened.status, 0) << private_key;
      EXPECT_EQ(opened.out, document_) << private_key;
    }
  }
}

TEST_F(CatalogueTool, MaterialLengthMustFitTheKey) {
  // 2048-bit key: 1 to 245 bytes of material.
  for (const char* length : {"1", "245"}) {
    const ToolRun sealed = RunTool(
        {"seal", "--public-key", Path("public.pem"), "--material-length", length}, document_);
    EXPECT_EQ(sealed.status, 0) << length;
    EXPECT_EQ(RunTool({"open", "--private-key", Path("private.der")}, sealed.out).out, document_);
  }
  // 246 bytes is over the 245-byte limit of a 2048-bit key, so the failure comes while sealing
  // (status 1), not from the argument check (status 2).
  EXPECT_EQ(
      RunTool({"seal", "--public-key", Path("public.pem"), "--material-length", "246"}, document_)
          .status,
      1);
  // Zero, negative, non-numeric and empty lengths are all refused as usage errors with status 2.
  for (const char* length : {"0", "-1", "x", ""}) {
    EXPECT_EQ(RunTool({"seal", "--public-key", Path("public.pem"), "--material-length", length},
                      document_)
                  .status,
              2)
        << length;
  }
}

// Status 1 means readable arguments that can't be used: a wrong, public or missing key, or plain
// text given to open. Status 2 means a missing or wrong option or an unknown command. Each refusal
// must leave stdout empty, so a pipe never receives partial output.
TEST_F(CatalogueTool, RefusesWhatItCannotUse) {
  const ToolRun sealed = RunTool({"seal", "--public-key", Path("public.pem")}, document_);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int status;
  };
  const Case cases[] = {
      {{"open", "--private-key", Path("other.der")}, sealed.out, 1},
      {{"open", "--private-key", Path("private.der")}, document_, 1},
      {{"open", "--private-key", Path("public.pem")}, sealed.out, 1},
      {{"open", "--private-key", Path("missing.der")}, sealed.out, 1},
      {{"seal", "--public-key", Path("missing.pem")}, document_, 1},
      {{"seal"}, document_, 2},
      {{"open", "--public-key", Path("public.pem")}, sealed.out, 2},
      {{"unseal"}, sealed.out, 2},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.arguments, c.input);
    // The command and its last argument are enough to tell the cases apart in a failure message.
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back();
    EXPECT_EQ(run.out, "");
  }
}

// Runs the openssl command line as the bank's IT would; true on exit status 0.
bool Openssl(const std::vector<std::string>& arguments) {
  // openssl is found through PATH with its stderr silenced; g_subprocess_wait_check is true only
  // when the process exits normally with status 0.
  std::vector<const char*> argv{"openssl"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const GObjectPtr<GSubprocess> process(
      g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr));
  if (process == nullptr) return false;
  return g_subprocess_wait_check(process.get(), nullptr, nullptr);
}

TEST_F(CatalogueTool, SignsWhatVerifyAndTheAssistantAccept) {
  const std::string envelope = RunTool({"seal", "--public-key", Path("public.pem")}, document_).out;
  const ToolRun signed_run = RunTool({"sign", "--private-key", Path("signing.pem")}, envelope);
  ASSERT_EQ(signed_run.status, 0) << signed_run.err;
  EXPECT_EQ(signed_run.err, "");
  // One Base64 line of the 64-byte signature, which the assistant's own check accepts.
  EXPECT_EQ(signed_run.out.size(), 89u);
  EXPECT_EQ(signed_run.out.back(), '\n');
  // SignatureProblem returning nothing means the bridge found no problem with the signature.
  EXPECT_FALSE(SignatureProblem(testing::TestSigningKey(), envelope, signed_run.out));
  testing::WriteFile(Path("envelope.sig"), signed_run.out);

  const ToolRun verified = RunTool({"verify", "--public-key", Path("catalogue-signing.pem"),
                                    "--signature", Path("envelope.sig")},
                                   envelope);
  EXPECT_EQ(verified.status, 0) << verified.err;
  // A successful verify must print nothing on either stream.
  EXPECT_EQ(verified.out + verified.err, "");
}

TEST_F(CatalogueTool, KeysFromTheOpensslCommandLineWork) {
  // The bank's IT makes the pair with openssl; the signature is plain Ed25519 of the bytes.
  ASSERT_TRUE(Openssl({"genpkey", "-algorithm", "ed25519", "-out", Path("bank.pem")}));
  // Derives the public half into its own file, the form a verifier receives.
  ASSERT_TRUE(Openssl({"pkey", "-in", Path("bank.pem"), "-pubout", "-out", Path("bank.pub.pem")}));
  testing::WriteFile(Path("envelope"), "the envelope as served");
  const ToolRun signed_run =
      RunTool({"sign", "--private-key", Path("bank.pem")}, "the envelope as served");
  ASSERT_EQ(signed_run.status, 0) << signed_run.err;
  std::string raw;
  // Drops the trailing newline before decoding, because openssl reads the signature file as raw
  // bytes.
  ASSERT_TRUE(LibEncrypt::Base64Decode(signed_run.out.substr(0, signed_run.out.size() - 1), raw));
  testing::WriteFile(Path("envelope.sig.bin"), raw);
  // -rawin makes openssl verify the input bytes directly, which Ed25519 requires; success shows
  // the tool signs exactly the bytes it was given.
  EXPECT_TRUE(Openssl({"pkeyutl", "-verify", "-pubin", "-inkey", Path("bank.pub.pem"), "-rawin",
                       "-in", Path("envelope"), "-sigfile", Path("envelope.sig.bin")}));
  testing::WriteFile(Path("envelope.sig"), signed_run.out);
  EXPECT_EQ(
      RunTool({"verify", "--public-key", Path("bank.pub.pem"), "--signature", Path("envelope.sig")},
              "the envelope as served")
          .status,
      0);
}

// Every failure with status 1 must explain itself on exactly one stderr line that starts with the
// tool's name; usage errors with status 2 are not held to this format.
TEST_F(CatalogueTool, AFailedVerifySaysWhyInOneLine) {
  const std::string envelope = "the envelope as served";
  testing::WriteFile(Path("envelope.sig"), testing::SignForTests(envelope));
  testing::WriteFile(Path("garbled.sig"), "garbled\n");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    int status;
  };
  // "another envelope" differs only by a trailing newline, so verification must cover every input
  // byte. "the private key" passes a public key file to sign.
  const Case cases[] = {
      {"another envelope",
       {"verify", "--public-key", Path("catalogue-signing.pem"), "--signature",
        Path("envelope.sig")},
       envelope + "\n",
       1},
      {"another bank's key",
       {"verify", "--public-key", Path("other-signing.pem"), "--signature", Path("envelope.sig")},
       envelope,
       1},
      {"a garbled signature",
       {"verify", "--public-key", Path("catalogue-signing.pem"), "--signature",
        Path("garbled.sig")},
       envelope,
       1},
      {"no signature file",
       {"verify", "--public-key", Path("catalogue-signing.pem"), "--signature",
        Path("missing.sig")},
       envelope,
       1},
      {"an RSA key",
       {"verify", "--public-key", Path("public.pem"), "--signature", Path("envelope.sig")},
       envelope,
       1},
      {"the private key", {"sign", "--private-key", Path("catalogue-signing.pem")}, envelope, 1},
      {"an RSA private key", {"sign", "--private-key", Path("private.der")}, envelope, 1},
      {"no --signature", {"verify", "--public-key", Path("catalogue-signing.pem")}, envelope, 2},
      {"sign with a public key option", {"sign", "--public-key", Path("signing.pem")}, envelope, 2},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.arguments, c.input);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    if (c.status == 1) {
      // Counting newlines checks for a single line; rfind from position 0 checks that the prefix
      // starts the message.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
      EXPECT_EQ(run.err.rfind("tarnivel-catalogue: ", 0), 0u) << c.what << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace tarnivel
