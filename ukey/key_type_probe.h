// Which family of USB key is attached, as the key vendors' probe libraries tell it.
#pragma once

namespace tarnivel {

class Page;

// The probe library that answered the last probe; empty after a probe that found no key.
// Probe libraries are never unloaded, so the handle stays valid.
extern void* m_hDL;

// Tries the probe libraries of the resources folder in their fixed order and returns the family
// code of the first whose "GetKeyType" reports a key: 2, 0 or 1; -1 when none does. `unused` is
// neither read nor written.
int GetKey(int* unused = nullptr);

namespace script_methods {
// set_key("family") with GetKey's answer.
void check_keytype(Page& page);
}  // namespace script_methods

}  // namespace tarnivel
