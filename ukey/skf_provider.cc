#include "ukey/skf_provider.h"

namespace tarnivel {

void DisposeSkfProviders(SkfDisposal) {}

}  // namespace tarnivel
