// Decoding of CPUID results and the affinity mask into processor counts.
// Register values in, counts out: no instruction is run here.
#pragma once

#include <cstdint>

namespace KXL {

enum CpuVendor {
  kCpuVendorUnknown = 0,
  kCpuVendorIntel = 1,
  kCpuVendorAmd = 2,
  // 3..10: Transmeta, Cyrix, Centaur, Rise, NexGen, UMC, NSC, Compaq. They
  // are told apart but change no count.
};

// Vendor id of the 12-character vendor string of CPUID leaf 0, which is EBX,
// EDX and ECX in that order.
int CpuVendorFromRegisters(uint32_t ebx, uint32_t edx, uint32_t ecx);

// (index of the highest set bit of the process affinity mask) + 1, so 0b1010
// gives 4; an empty mask gives 1.
int LogicalCountFromMask(uint64_t process_mask);

// Cores per package: Intel with standard leaf 4 available:
// ((leaf4_eax >> 26) & 63) + 1; AMD with extended leaf 0x80000008 available:
// (ext8_ecx & 0xff) + 1; otherwise 1.
int PhysicalCountFromCpuid(int vendor, uint32_t max_leaf, uint32_t max_ext_leaf,
                           uint32_t leaf4_eax, uint32_t ext8_ecx);

}  // namespace KXL
