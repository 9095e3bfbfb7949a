#include <windows.h>
#include <intrin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/cpu_decode.h"
#include "kxlib/kx.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;

// The processor's answers, read here with the compiler's own CPUID wrapper.
struct HostCpu {
  char vendor[13] = {};
  uint32_t max_leaf = 0;

  HostCpu() {
    int r[4];
    __cpuid(r, 0);
    max_leaf = static_cast<uint32_t>(r[0]);
    std::memcpy(vendor, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
  }
};

// Restricts the process to `mask` for the scope, then restores it.
class AffinityScope {
 public:
  explicit AffinityScope(DWORD_PTR mask) {
    GetProcessAffinityMask(GetCurrentProcess(), &old_, &system_);
    ok_ = (mask & system_) == mask && SetProcessAffinityMask(GetCurrentProcess(), mask);
  }
  ~AffinityScope() { SetProcessAffinityMask(GetCurrentProcess(), old_); }
  bool ok() const { return ok_; }

 private:
  DWORD_PTR old_ = 0, system_ = 0;
  bool ok_ = false;
};

TEST(CpuInfo, VendorAndLeafFromCpuid) {
  const HostCpu host;
  uint32_t max_leaf = 0xdeadbeef;
  const int vendor = KX.CpuCount.CpuVendorGet(&max_leaf);
  EXPECT_EQ(max_leaf, host.max_leaf);
  const int expected = std::strcmp(host.vendor, "GenuineIntel") == 0   ? 1
                       : std::strcmp(host.vendor, "AuthenticAMD") == 0 ? 2
                                                                        : -1;
  if (expected > 0) {
    EXPECT_EQ(vendor, expected);
  }

  uint32_t eax, ebx, ecx, edx;
  KXL::CpuCountInfo::CpuIdGet(0, &eax, &ebx, &ecx, &edx);
  EXPECT_EQ(eax, host.max_leaf);
  EXPECT_EQ(std::memcmp(&ebx, host.vendor, 4), 0);
  EXPECT_EQ(std::memcmp(&edx, host.vendor + 4, 4), 0);
  EXPECT_EQ(std::memcmp(&ecx, host.vendor + 8, 4), 0);
}

// The decoding itself is tested on register values in cpu_decode_test; here
// the counts come from the affinity mask and the processor, and the log
// shows the counts decoded.
TEST(CpuInfo, LogsBothCountsFromTheAffinityMaskAndCpuid) {
  KX.LogWindowCreate();
  KX.CpuCount.Physical = -7;
  KX.CpuCount.CpuCoresGet();
  const int physical = KX.CpuCount.Physical;
  ASSERT_GE(physical, 1);
  const struct {
    DWORD_PTR mask;
    int logical;
  } cases[] = {{0x1, 1}, {0xA, 4}, {0x6, 3}};
  int tried = 0;
  for (const auto& c : cases) {
    AffinityScope scope(c.mask);
    if (!scope.ok()) continue;  // the machine has too few processors for this mask
    ++tried;
    SCOPED_TRACE(c.mask);
    kxtest::Capture capture;
    KX.CpuCount.Logical = KX.CpuCount.Physical = -7;
    KX.CpuCount.CpuInfoGet();
    EXPECT_EQ(KX.CpuCount.Logical, c.logical);
    EXPECT_EQ(KX.CpuCount.Physical, physical);  // the mask changes no core count
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0], "CPUコア数 " + std::to_string(KX.CpuCount.Logical));
    EXPECT_EQ(capture.Lines()[1], "CPU物理数 " + std::to_string(KX.CpuCount.Physical));
  }
  EXPECT_GE(tried, 1);
}

}  // namespace
