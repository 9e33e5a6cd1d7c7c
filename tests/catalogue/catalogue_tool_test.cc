// tarnivel-catalogue as the bank's deployment runs it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/temp_home.h"
#include "trust/lib_encrypt.h"

namespace tarnivel {
namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<const char*> argv{TARNIVEL_CATALOGUE_TOOL_PATH};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GSubprocess* process = g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_SILENCE),
      nullptr);
  if (process == nullptr) return {};
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  ToolRun run;
  if (g_subprocess_communicate(process, in, nullptr, &out, nullptr, nullptr)) {
    run.status = g_subprocess_get_exit_status(process);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(out, &size));
    run.out.assign(data != nullptr ? data : "", size);
  }
  g_bytes_unref(in);
  if (out != nullptr) g_bytes_unref(out);
  g_object_unref(process);
  return run;
}

class CatalogueTool : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(Path("private.der"), testing::PrivateKeyDer(testing::TestKey()));
    testing::WriteFile(Path("private.pem"), testing::PrivateKeyPem(testing::TestKey()));
    testing::WriteFile(Path("public.pem"), testing::PublicKeyPem(testing::TestKey()));
    testing::WriteFile(Path("public.der"), testing::PublicKeyDer(testing::TestKey()));
    testing::WriteFile(Path("other.der"), testing::PrivateKeyDer(testing::TestKey(3072)));
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  testing::TempDir dir_;
  const std::string document_ =
      "<catalogue>\n  <item type=\"A\" name=\"\xE4\xB8\xAD\"/>\n</catalogue>\n";
};

TEST_F(CatalogueTool, SealsWithEitherPublicKeyFormAndOpensWithEitherPrivateForm) {
  for (const char* public_key : {"public.pem", "public.der", "private.pem"}) {
    const ToolRun sealed = RunTool({"seal", "--public-key", Path(public_key)}, document_);
    ASSERT_EQ(sealed.status, 0) << public_key;
    // One unbroken Base64 run, no line end, as the server must serve it.
    EXPECT_EQ(sealed.out.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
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
  EXPECT_EQ(
      RunTool({"seal", "--public-key", Path("public.pem"), "--material-length", "246"}, document_)
          .status,
      1);
  for (const char* length : {"0", "-1", "x", ""}) {
    EXPECT_EQ(RunTool({"seal", "--public-key", Path("public.pem"), "--material-length", length},
                      document_)
                  .status,
              2)
        << length;
  }
}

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
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back();
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace tarnivel
