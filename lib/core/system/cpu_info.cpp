/*
 * Counts the CPUs this process may run on and the physical cores, then logs both. CpuInfoGet takes
 * the logical count from the process affinity mask, and CpuCoresGet reads the vendor and the
 * highest basic and extended CPUID leaves before handing the registers to PhysicalCountFromCpuid.
 * Both counts start at 1, so a failed query leaves 1.
 */
#include <windows.h>
#include <intrin.h>

#include "core/base/cpu_decode.h"
#include "kxlib/kx.h"

namespace KXL {

void CpuCountInfo::CpuIdGet(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
                            uint32_t* edx) {
  int regs[4];
  // Subleaf 0 is passed in ECX, which leaf 4 needs in order to pick its first entry.
  __cpuidex(regs, static_cast<int>(leaf), 0);
  *eax = static_cast<uint32_t>(regs[0]);
  *ebx = static_cast<uint32_t>(regs[1]);
  *ecx = static_cast<uint32_t>(regs[2]);
  *edx = static_cast<uint32_t>(regs[3]);
}

int CpuCountInfo::CpuVendorGet(uint32_t* max_leaf) const {
  uint32_t eax, ebx, ecx, edx;
  CpuIdGet(0, &eax, &ebx, &ecx, &edx);
  *max_leaf = eax;
  // The vendor string's bytes sit in EBX, EDX, ECX, in that order.
  return CpuVendorFromRegisters(ebx, edx, ecx);
}

void CpuCountInfo::CpuCoresGet() {
  Physical = 1;
  uint32_t max_leaf = 0;
  const int vendor = CpuVendorGet(&max_leaf);
  uint32_t max_ext_leaf, ebx, ecx, edx;
  CpuIdGet(0x80000000u, &max_ext_leaf, &ebx, &ecx, &edx);
  // Leaves above the highest one reported are not run.
  uint32_t leaf4_eax = 0, ext8_ecx = 0, unused;
  if (vendor == kCpuVendorIntel && max_leaf >= 4) CpuIdGet(4, &leaf4_eax, &unused, &unused, &unused);
  if (vendor == kCpuVendorAmd && max_ext_leaf >= 0x80000008u)
    CpuIdGet(0x80000008u, &unused, &unused, &ext8_ecx, &unused);
  Physical = static_cast<int16_t>(PhysicalCountFromCpuid(vendor, max_leaf, max_ext_leaf, leaf4_eax, ext8_ecx));
}

void CpuCountInfo::CpuInfoGet() {
  Logical = 1;
  Physical = 1;
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
    Logical = static_cast<int16_t>(LogicalCountFromMask(process_mask));
  CpuCoresGet();
  KX.LogPrint("CPUコア数 %d", Logical);
  KX.LogPrint("CPU物理数 %d", Physical);
}

}  // namespace KXL
