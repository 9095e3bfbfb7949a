/*
 * Tests that the CPU vendor id, the logical count and the physical count come out of raw CPUID
 * register values passed in as plain numbers, so no CPUID instruction runs. Word and VendorOf turn
 * a twelve-character vendor string into the three register words the decoder expects, and each
 * test walks a table of cases under SCOPED_TRACE.
 */
#include "core/base/cpu_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Packs four characters little-endian, the first in the low byte, as a register holds them; the
// top byte is widened to uint32_t before the shift by 24 so a byte of 0x80 or more never lands in
// an int's sign bit.
uint32_t Word(const char* four) {
  return static_cast<uint8_t>(four[0]) | static_cast<uint8_t>(four[1]) << 8 |
         static_cast<uint8_t>(four[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(four[3])) << 24;
}

// The vendor string is EBX, EDX, ECX in that order.
int VendorOf(const char (&text)[13]) {
  return KXL::CpuVendorFromRegisters(Word(text), Word(text + 4), Word(text + 8));
}

TEST(CpuVendor, KnownStringsAndOthers) {
  struct Case {
    const char text[13];
    int id;
  };
  // Near misses (one letter changed, wrong case, a NUL as the last byte) and unlisted vendors all
  // give 0.
  const Case cases[] = {
      {"GenuineIntel", 1}, {"AuthenticAMD", 2}, {"GenuineTMx86", 3}, {"CyrixInstead", 4},
      {"CentaurHauls", 5}, {"RiseRiseRise", 6}, {"NexGenDriven", 7}, {"UMC UMC UMC ", 8},
      {"Geode by NSC", 9}, {"Compaq FX32!", 10},
      {"HygonGenuine", 0}, {"GenuineIntet", 0}, {"genuineintel", 0}, {"AuthenticAM\0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VendorOf(c.text), c.id);
  }
  EXPECT_EQ(KXL::CpuVendorFromRegisters(0, 0, 0), 0);
}

TEST(CpuVendor, RegisterOrderIsEbxEdxEcx) {
  // Leaf 0 of an Intel processor: EBX "Genu", EDX "ineI", ECX "ntel".
  EXPECT_EQ(KXL::CpuVendorFromRegisters(0x756e6547, 0x49656e69, 0x6c65746e), 1);
  // Same words with EDX and ECX swapped give 0, so the order matters.
  EXPECT_EQ(KXL::CpuVendorFromRegisters(0x756e6547, 0x6c65746e, 0x49656e69), 0);
}

TEST(CpuCounts, LogicalCountIsHighestBitOfTheMaskPlusOne) {
  const struct {
    uint64_t mask;
    int count;
  } cases[] = {
      {0, 1}, {1, 1}, {0b1010, 4}, {0xff, 8}, {0x80, 8}, {0x80000000u, 32}, {uint64_t{1} << 40, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // Example: 0b1010 has bit 3 highest, so 3 + 1 = 4; a mask of 0 still counts 1.
    EXPECT_EQ(KXL::LogicalCountFromMask(c.mask), c.count);
  }
}

TEST(CpuCounts, PhysicalCountByVendorAndAvailableLeaves) {
  const struct {
    int vendor;
    uint32_t max_leaf, max_ext_leaf, leaf4_eax, ext8_ecx;
    int count;
  } cases[] = {
      {1, 4, 0x80000008u, 7u << 26, 0x0f, 8},             // Intel reads leaf 4 only
      {1, 0x16, 0, (63u << 26) | 0x3ffffff, 0, 64},      // low bits ignored
      {1, 3, 0x80000008u, 7u << 26, 0x0f, 1},             // leaf 4 missing
      {2, 0x10, 0x80000008u, 7u << 26, 0x0f, 16},         // AMD reads 0x80000008 only
      {2, 0x10, 0x8000001eu, 0, 0x1ff, 256},              // low byte of ECX
      {2, 0x10, 0x80000007u, 0, 0x0f, 1},                 // 0x80000008 missing
      {5, 4, 0x80000008u, 7u << 26, 0x0f, 1},             // Centaur: stays 1
      {0, 4, 0x80000008u, 7u << 26, 0x0f, 1},             // unknown vendor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vendor " << c.vendor << " leaf " << c.max_leaf);
    // Intel's count is EAX bits 26 and up plus one (7 gives 8); AMD's is ECX's low byte plus one
    // (0x1ff gives 0xff + 1 = 256); a missing leaf gives 1.
    EXPECT_EQ(KXL::PhysicalCountFromCpuid(c.vendor, c.max_leaf, c.max_ext_leaf, c.leaf4_eax, c.ext8_ecx),
              c.count);
  }
}

}  // namespace
