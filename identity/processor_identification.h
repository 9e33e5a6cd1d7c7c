// The raw words the processor summary is made of.
#pragma once

#include <cstdint>
#include <string>

namespace tarnivel {

struct ProcessorIdentification {
  std::string vendor;      // e.g. "GenuineIntel"
  uint32_t features = 0;   // CPUID leaf 1 EDX
  uint32_t signature = 0;  // CPUID leaf 1 EAX
  uint32_t leaf3_edx = 0;  // CPUID leaf 3 EDX
  uint32_t leaf3_ecx = 0;  // CPUID leaf 3 ECX
};

// On x86 the CPUID instruction. Other processors have no such instruction; there the vendor is
// the machine's architecture name and the signature its main identification register where the
// kernel shows it (ARM's MIDR), which stay the same for the same hardware.
ProcessorIdentification ReadProcessorIdentification();

}  // namespace tarnivel
