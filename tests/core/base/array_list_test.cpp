#include "core/base/array_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using KXL::ArrayList;

struct Entry {
  int32_t a;
  int32_t b;
};

TEST(ArrayList, ValueListGrowsFrom16ByDoublingAndKeepsEntries) {
  ArrayList<Entry> list;
  EXPECT_EQ(list.Data, nullptr);
  EXPECT_EQ(list.Capacity, 0u);
  std::vector<uint32_t> capacities;
  for (int32_t i = 0; i < 40; ++i) {
    ASSERT_EQ(list.Add(Entry{i, -i}), 0);
    capacities.push_back(list.Capacity);
  }
  EXPECT_EQ(capacities[0], 16u);
  EXPECT_EQ(capacities[15], 16u);
  EXPECT_EQ(capacities[16], 32u);
  EXPECT_EQ(capacities[32], 64u);
  ASSERT_EQ(list.Count, 40u);
  for (uint32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(list.At(i).a, static_cast<int32_t>(i));
    EXPECT_EQ(list.At(i).b, -static_cast<int32_t>(i));
  }
  // The entry is copied: changing the source afterwards changes nothing.
  Entry source{100, 200};
  ASSERT_EQ(list.Add(source), 0);
  source.a = 7;
  EXPECT_EQ(list.At(40).a, 100);
}

TEST(ArrayList, ContainsComparesBytesForValuesAndIdentityForPointers) {
  ArrayList<Entry> values;
  Entry one{1, 2};
  Entry two{3, 4};
  ASSERT_EQ(values.Add(one), 0);
  Entry equal_copy{1, 2};
  EXPECT_TRUE(values.Contains(equal_copy));
  EXPECT_FALSE(values.Contains(two));

  ArrayList<Entry*> refs;
  ASSERT_EQ(refs.Add(&one), 0);
  EXPECT_EQ(refs.At(0), &one);
  EXPECT_TRUE(refs.Contains(&one));
  EXPECT_FALSE(refs.Contains(&equal_copy));  // equal contents, another object
}

TEST(ArrayList, ClearKeepsTheBlockAndFreeReleasesIt) {
  ArrayList<int32_t> list;
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(list.Add(i), 0);
  const int32_t* block = list.Data;
  list.Clear();
  EXPECT_EQ(list.Count, 0u);
  EXPECT_EQ(list.Capacity, 32u);
  ASSERT_EQ(list.Add(9), 0);
  EXPECT_EQ(list.Data, block);
  EXPECT_EQ(list.At(0), 9);
  EXPECT_FALSE(list.Contains(5));  // still in the block, but no longer listed

  list.Free();
  EXPECT_EQ(list.Data, nullptr);
  EXPECT_EQ(list.Count, 0u);
  ASSERT_EQ(list.Add(9), 0);
  EXPECT_EQ(list.Capacity, 16u);
}

TEST(ArrayList, AnAddWhoseBlockWouldNotFit32BitSizesIsRefused) {
  // 16 entries of 512 MiB do not fit 32-bit sizes: refused as out of memory
  // instead of allocating a wrapped, too small block. (The one entry is
  // address space, never touched.)
  struct Huge {
    uint8_t bytes[0x20000000u];
  };
  Huge* entry = static_cast<Huge*>(std::calloc(1, sizeof(Huge)));
  if (!entry) GTEST_SKIP() << "no address space for one entry";
  ArrayList<Huge> huge;
  EXPECT_EQ(huge.Add(*entry), KXL::kArrayListOutOfMemory);
  std::free(entry);
  EXPECT_EQ(huge.Count, 0u);
  EXPECT_EQ(huge.Data, nullptr);
  EXPECT_EQ(huge.Capacity, 0u);
}

}  // namespace
