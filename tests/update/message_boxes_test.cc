/*
 * Checks which update boxes are shown and what they return, using a scripted MessageBoxes that
 * records each box and gives back a fixed button index. The result is the index plus one when it
 * names a button of the box, and 0 otherwise. For example, answer 1 on the two-button optional box
 * returns 2, and answer 3 or -1 returns 0. The global g_Lang picks the language and is set before
 * each call.
 */
#include "update/message_boxes.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "settings/language.h"

namespace tarnivel {
namespace {

struct ShownBox {
  std::string title, text;
  std::vector<std::string> buttons;
};

class ScriptedBoxes final : public platform::MessageBoxes {
 public:
  // shown is held by reference, so the boxes object must not outlive the vector.
  ScriptedBoxes(std::vector<ShownBox>& shown, int answer) : shown_(shown), answer_(answer) {}
  int Show(const std::string& title, const std::string& text,
           const std::vector<std::string>& buttons) override {
    shown_.push_back({title, text, buttons});
    return answer_;
  }

 private:
  std::vector<ShownBox>& shown_;
  int answer_;
};

class UpdateBoxes : public ::testing::Test {
 protected:
  // Restores "0", under which boxes are in simplified Chinese, so a language set by one test does
  // not leak into others.
  ~UpdateBoxes() override { g_Lang = "0"; }
  int Show(UpdateBox box, const std::string& language, int answer) {
    g_Lang = language;
    ScriptedBoxes boxes(shown_, answer);
    return ShowUpdateBox(boxes, box);
  }
  std::vector<ShownBox> shown_;
};

TEST_F(UpdateBoxes, TraditionalChineseOptionalUpdatePostponed) {
  EXPECT_EQ(Show(UpdateBox::kOptionalUpdate, "1", 1), 2);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "軟件升級");
  EXPECT_EQ(shown_[0].text, "軟件有更新是否立即升級？");
  EXPECT_EQ(shown_[0].buttons, (std::vector<std::string>{"確定", "稍後"}));
}

TEST_F(UpdateBoxes, EveryOtherLanguageValueIsEnglish) {
  // Of the values tried, only "0" and "1" select Chinese. Even "00" and "" fall back to English.
  for (const char* language : {"2", "00", "", "zh"}) {
    shown_.clear();
    EXPECT_EQ(Show(UpdateBox::kUpdateFailed, language, 0), 1);
    EXPECT_EQ(shown_[0].title, "Software upgrade");
    EXPECT_EQ(shown_[0].text, "Update failed, please check the network connection.");
    EXPECT_EQ(shown_[0].buttons, std::vector<std::string>{"OK"});
  }
}

TEST_F(UpdateBoxes, SimplifiedChineseBoxesAndClosedBoxes) {
  EXPECT_EQ(Show(UpdateBox::kForcedUpdate, "0", -1), 0);
  EXPECT_EQ(shown_[0].text, "软件有重要更新需要立即升级，点击确定开始升级");
  EXPECT_EQ(shown_[0].buttons, std::vector<std::string>{"确定"});
  EXPECT_EQ(Show(UpdateBox::kUpToDate, "0", 0), 1);
  EXPECT_EQ(shown_[1].text, "当前版本为最新版本");
  // An answer naming no button of the box counts as closed.
  EXPECT_EQ(Show(UpdateBox::kUpToDate, "0", 3), 0);
}

TEST_F(UpdateBoxes, EmptyButtonTitlesAddNoButton) {
  ScriptedBoxes boxes(shown_, 0);
  // All three titles are empty, yet the box still gets one empty button, so answer 0 returns 1.
  EXPECT_EQ(ShowMessagebox(boxes, "t", "x", "", "", ""), 1);
  EXPECT_EQ(shown_[0].buttons, std::vector<std::string>{""});
  EXPECT_EQ(ShowMessagebox(boxes, "t", "x", "a", "", "c"), 1);
  // The empty middle title is dropped, which leaves two buttons.
  EXPECT_EQ(shown_[1].buttons, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace tarnivel
