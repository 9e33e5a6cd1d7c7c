/*
 * Shows the update dialogs in the user's language. ShowUpdateBox picks one of three text sets from
 * g_Lang and passes a title, a message and one or two button labels to ShowMessagebox.
 * ShowMessagebox drops empty labels, has the platform message box service show the box, and turns
 * the chosen index into a 1-based button number.
 */
#include "update/message_boxes.h"

#include <vector>

#include "platform/message_box.h"
#include "settings/language.h"

namespace tarnivel {
namespace {

// The texts of one language, in the order of the update boxes.
struct BoxTexts {
  const char* title;
  const char* forced_update;
  const char* optional_update;
  const char* up_to_date;
  const char* update_failed;
  const char* confirm;
  const char* postpone;
};

constexpr BoxTexts kSimplifiedChinese{
    "软件升级",
    "软件有重要更新需要立即升级，点击确定开始升级",
    "软件有更新是否立即升级？",
    "当前版本为最新版本",
    "更新失败，请检查网络",
    "确定",
    "稍后",
};

constexpr BoxTexts kTraditionalChinese{
    "軟件升級",
    "軟件有重要更新需要立即升級，點擊確定開始升級",
    "軟件有更新是否立即升級？",
    "當前版本為最新版本",
    "更新失敗，請檢查網絡",
    "確定",
    "稍後",
};

constexpr BoxTexts kEnglish{
    "Software upgrade",
    "The software needs to be upgraded immediately if there are important updates. Click OK to "
    "start the upgrade",
    "The software is updated. Do you want to upgrade it now?",
    "The current version is the latest version",
    "Update failed, please check the network connection.",
    "OK",
    "Later",
};

// Any value other than "0" or "1", including an empty one, falls back to English.
const BoxTexts& TextsFor(const std::string& language) {
  if (language == "0") return kSimplifiedChinese;
  if (language == "1") return kTraditionalChinese;
  return kEnglish;
}

}  // namespace

int ShowMessagebox(platform::MessageBoxes& boxes, const std::string& title, const std::string& text,
                   const std::string& button1, const std::string& button2,
                   const std::string& button3) {
  // The first button is kept even when its label is empty, and the later ones only when set, so
  // their positions shift: with button2 empty and button3 "X", "X" becomes button 2.
  std::vector<std::string> buttons{button1};
  for (const std::string* extra : {&button2, &button3}) {
    if (!extra->empty()) buttons.push_back(*extra);
  }
  const int chosen = boxes.Show(title, text, buttons);
  // Show's zero-based choice becomes 1-based: index 1 of {OK, Later} returns 2. Any index outside
  // the list, a negative one included, returns 0.
  return chosen >= 0 && chosen < static_cast<int>(buttons.size()) ? chosen + 1 : 0;
}

int ShowUpdateBox(platform::MessageBoxes& boxes, UpdateBox box) {
  const BoxTexts& texts = TextsFor(g_Lang);
  switch (box) {
    case UpdateBox::kForcedUpdate:
      return ShowMessagebox(boxes, texts.title, texts.forced_update, texts.confirm, "", "");
    case UpdateBox::kOptionalUpdate:
      // The only two-button box: 1 means confirm, 2 means postpone.
      return ShowMessagebox(boxes, texts.title, texts.optional_update, texts.confirm,
                            texts.postpone, "");
    case UpdateBox::kUpToDate:
      return ShowMessagebox(boxes, texts.title, texts.up_to_date, texts.confirm, "", "");
    case UpdateBox::kUpdateFailed:
      return ShowMessagebox(boxes, texts.title, texts.update_failed, texts.confirm, "", "");
  }
  // Reached only for a value outside the four listed; no box is shown then.
  return 0;
}

}  // namespace tarnivel
