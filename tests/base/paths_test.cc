#include "base/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarnivel {
namespace {

// The page is loaded by a file URI, which needs an absolute folder: `--resources res` must work
// like `--resources $PWD/res`.
TEST(ResourcesDir, ARelativeFolderIsTakenFromTheCurrentFolder) {
  const std::string current = std::filesystem::current_path().string();
  const struct {
    const char* given;
    std::string expected;
  } cases[] = {
      {"res/", current + "/res"},
      {"./a/../b", current + "/b"},
      {"/opt/tarnivel/", "/opt/tarnivel"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    paths::SetResourcesDir(c.given);
    EXPECT_EQ(paths::ResourcesDir(), c.expected) << c.given;
  }
  paths::SetResourcesDir("");
}

}  // namespace
}  // namespace tarnivel
