/*
 * Turns CPUID register values and a process affinity mask into a vendor id and processor counts.
 * Nothing here runs CPUID; each function works only on the values passed in.
 */
#include "core/base/cpu_decode.h"

#include <cstring>

namespace KXL {
namespace {

struct VendorName {
  const char* text;
  int id;
};

// Transmeta processors answer with either of two strings.
constexpr VendorName kVendors[] = {
    {"GenuineIntel", 1}, {"AuthenticAMD", 2}, {"GenuineTMx86", 3}, {"TransmetaCPU", 3},
    {"CyrixInstead", 4}, {"CentaurHauls", 5}, {"RiseRiseRise", 6}, {"NexGenDriven", 7},
    {"UMC UMC UMC ", 8}, {"Geode by NSC", 9}, {"Compaq FX32!", 10},
};

void PutLittleEndian(char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

// The registers are laid out lowest byte first, in EBX, EDX, ECX order, to rebuild the 12
// characters. The comparison covers exactly 12 bytes, so no terminator is needed.
int CpuVendorFromRegisters(uint32_t ebx, uint32_t edx, uint32_t ecx) {
  char text[12];
  PutLittleEndian(text, ebx);
  PutLittleEndian(text + 4, edx);
  PutLittleEndian(text + 8, ecx);
  for (const VendorName& vendor : kVendors) {
    if (std::memcmp(text, vendor.text, sizeof text) == 0) return vendor.id;
  }
  return kCpuVendorUnknown;
}

// The scan keeps the last set bit seen. For example, 0b1010 sets bits 1 and 3 and gives 4, while a
// zero mask keeps the starting 1.
int LogicalCountFromMask(uint64_t process_mask) {
  int count = 1;
  for (int bit = 0; bit < 64; ++bit) {
    if (process_mask & (uint64_t{1} << bit)) count = bit + 1;
  }
  return count;
}

int PhysicalCountFromCpuid(int vendor, uint32_t max_leaf, uint32_t max_ext_leaf,
                           uint32_t leaf4_eax, uint32_t ext8_ecx) {
  if (vendor == kCpuVendorIntel && max_leaf >= 4) return static_cast<int>((leaf4_eax >> 26) & 63) + 1;
  if (vendor == kCpuVendorAmd && max_ext_leaf >= 0x80000008u) return static_cast<int>(ext8_ecx & 0xff) + 1;
  return 1;
}

}  // namespace KXL
