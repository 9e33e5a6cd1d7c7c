/*
 * When the window closes, releases SKF driver bindings, rereads the close setting and always
 * allows quitting.
 */
#include "shell/app_lifecycle.h"

#include "settings/settings_store.h"
#include "ukey/skf_provider.h"

namespace tarnivel {

std::string closeBouuon = "1";

void ReadCloseFlag() {
  ReadSettingIfStored("close", closeBouuon);
}

bool applicationShouldTerminateAfterLastWindowClosed() {
  DisposeSkfProviders(SkfDisposal::kReleaseAll);
  ReadCloseFlag();
  return true;
}

}  // namespace tarnivel
