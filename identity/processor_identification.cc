#include "identity/processor_identification.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <array>
#include <cstring>
#else
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#endif

namespace tarnivel {

#if defined(__x86_64__) || defined(__i386__)

ProcessorIdentification ReadProcessorIdentification() {
  ProcessorIdentification id;
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  std::array<char, 12> vendor{};
  std::memcpy(vendor.data(), &ebx, 4);
  std::memcpy(vendor.data() + 4, &edx, 4);
  std::memcpy(vendor.data() + 8, &ecx, 4);
  id.vendor.assign(vendor.data(), vendor.size());

  __cpuid(1, eax, ebx, ecx, edx);
  id.features = edx;
  id.signature = eax;

  // Leaf 3 (the old processor serial number) is asked for even where the processor no longer
  // offers it: the instruction still answers, and the same hardware answers the same.
  __cpuid(3, eax, ebx, ecx, edx);
  id.leaf3_edx = edx;
  id.leaf3_ecx = ecx;
  return id;
}

#else

ProcessorIdentification ReadProcessorIdentification() {
  ProcessorIdentification id;
  utsname names{};
  if (uname(&names) == 0) id.vendor = names.machine;
  std::ifstream midr("/sys/devices/system/cpu/cpu0/regs/identification/midr_el1");
  std::string text;
  if (midr >> text) id.signature = static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 16));
  return id;
}

#endif

}  // namespace tarnivel
