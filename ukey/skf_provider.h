// Bindings of the key vendors' SKF driver libraries.
#pragma once

namespace tarnivel {

enum class SkfDisposal {
  kDestroyOnly,  // the view controller goes away: destroy each binding
  kReleaseAll,   // the window closed: UnInit, freeHandle, then destroy each binding
};

// Empties g_skfproviders in key order, treating each binding as `disposal` says.
void DisposeSkfProviders(SkfDisposal disposal);

}  // namespace tarnivel
