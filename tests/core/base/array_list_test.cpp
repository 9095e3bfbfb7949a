#include "core/base/array_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using KXL::ArrayList;

struct Entry {
  int32_t a;
  int32_t b;
};

TEST(ArrayList, ValueListGrowsFrom16ByDoublingAndKeepsEntries) {
  ArrayList list(ArrayList::kByValue, sizeof(Entry));
  EXPECT_EQ(list.Data, nullptr);
  EXPECT_EQ(list.Capacity, 0u);
  std::vector<uint32_t> capacities;
  for (int32_t i = 0; i < 40; ++i) {
    Entry e{i, -i};
    ASSERT_EQ(list.Add(&e), 0);
    capacities.push_back(list.Capacity);
  }
  EXPECT_EQ(capacities[0], 16u);
  EXPECT_EQ(capacities[15], 16u);
  EXPECT_EQ(capacities[16], 32u);
  EXPECT_EQ(capacities[32], 64u);
  ASSERT_EQ(list.Count, 40u);
  for (uint32_t i = 0; i < 40; ++i) {
    const Entry* e = list.GetAs<Entry>(i);
    EXPECT_EQ(e->a, static_cast<int32_t>(i));
    EXPECT_EQ(e->b, -static_cast<int32_t>(i));
  }
  // The entry is copied: changing the source afterwards changes nothing.
  Entry source{100, 200};
  ASSERT_EQ(list.Add(&source), 0);
  source.a = 7;
  EXPECT_EQ(list.GetAs<Entry>(40)->a, 100);
}

TEST(ArrayList, ContainsComparesBytesForValuesAndIdentityForReferences) {
  ArrayList values(ArrayList::kByValue, sizeof(Entry));
  Entry one{1, 2};
  Entry two{3, 4};
  ASSERT_EQ(values.Add(&one), 0);
  Entry equal_copy{1, 2};
  EXPECT_TRUE(values.Contains(&equal_copy));
  EXPECT_FALSE(values.Contains(&two));

  ArrayList refs(ArrayList::kByReference, sizeof(void*));
  ASSERT_EQ(refs.Add(&one), 0);
  EXPECT_EQ(refs.Get(0), &one);
  EXPECT_TRUE(refs.Contains(&one));
  EXPECT_FALSE(refs.Contains(&equal_copy));  // equal contents, another object
}

TEST(ArrayList, ClearKeepsTheBlockAndFreeReleasesIt) {
  ArrayList list(ArrayList::kByValue, sizeof(int32_t));
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(list.Add(&i), 0);
  void* block = list.Data;
  list.Clear();
  EXPECT_EQ(list.Count, 0u);
  EXPECT_EQ(list.Capacity, 32u);
  int32_t v = 9;
  ASSERT_EQ(list.Add(&v), 0);
  EXPECT_EQ(list.Data, block);
  EXPECT_EQ(list.ValueAt<int32_t>(0), 9);
  int32_t cleared = 5;
  EXPECT_FALSE(list.Contains(&cleared));  // still in the block, but no longer listed

  list.Free();
  EXPECT_EQ(list.Data, nullptr);
  EXPECT_EQ(list.Count, 0u);
  ASSERT_EQ(list.Add(&v), 0);
  EXPECT_EQ(list.Capacity, 16u);
}

TEST(ArrayList, RefusedAddsLeaveTheListUnchanged) {
  ArrayList zero(ArrayList::kByValue, 0);
  int32_t v = 1;
  EXPECT_EQ(zero.Add(&v), KXL::kArrayListFail);
  EXPECT_EQ(zero.Count, 0u);
  EXPECT_EQ(zero.Data, nullptr);

  // 16 entries of 512 MiB do not fit 32-bit sizes: refused as out of memory
  // instead of allocating a wrapped, too small block.
  ArrayList huge(ArrayList::kByValue, 0x20000000u);
  EXPECT_EQ(huge.Add(&v), KXL::kArrayListOutOfMemory);
  EXPECT_EQ(huge.Count, 0u);
  EXPECT_EQ(huge.Data, nullptr);
  EXPECT_EQ(huge.Capacity, 0u);
}

TEST(ArrayList, InitOfAReferenceListStoresPointerSizedEntries) {
  ArrayList list(ArrayList::kByValue, 12);
  list.Init(ArrayList::kByReference, 12);
  EXPECT_EQ(list.EntrySize, sizeof(void*));
  int32_t a = 0;
  int32_t b = 0;
  ASSERT_EQ(list.Add(&a), 0);
  ASSERT_EQ(list.Add(&b), 0);
  EXPECT_EQ(list.Get(1), &b);
}

}  // namespace
