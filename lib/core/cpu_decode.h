// Decoding of CPUID results and the affinity mask into processor counts.
#pragma once

#include <cstdint>

namespace KXL {

// 1 "GenuineIntel", 2 "AuthenticAMD", 3..10 Transmeta, Cyrix, Centaur, Rise,
// NexGen, UMC, NSC, Compaq; 0 anything else. `vendor` is EBX, EDX, ECX of
// leaf 0 as 12 characters.
int CpuVendorFromString(const char vendor[12]);

// (index of the highest set bit) + 1; 1 for an empty mask.
int LogicalCountFromMask(uint32_t process_mask);

// Cores per package: Intel with leaf 4 available: (leaf4_eax >> 26 & 63) + 1;
// AMD with 0x80000008 available: (ext8_ecx & 0xff) + 1; otherwise 1.
int PhysicalCountFromCpuid(int vendor, uint32_t max_leaf, uint32_t max_ext_leaf,
                           uint32_t leaf4_eax, uint32_t ext8_ecx);

}  // namespace KXL
