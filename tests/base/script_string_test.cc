#include "base/script_string.h"

#include <gtest/gtest.h>

namespace tarnivel {
namespace {

// Escaping through the page's engine is tested with the page calls (tests/page).
TEST(ScriptString, TextWithoutSpecialCharactersIsUnchanged) {
  EXPECT_EQ(EscapeForScriptString("12.0.0 abc_DEF-中文"), "12.0.0 abc_DEF-中文");
}

TEST(ScriptString, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(ToValidUtf8("ok"), "ok");
  EXPECT_EQ(ToValidUtf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace tarnivel
