// Checks shared by the 2D object tests: the invariants every record keeps,
// loaded or not, and a stand-in texture for the pure drawing code.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim2d/obj2_records.h"

namespace kxtest {

// Drawing code only compares texture pointers with null; this one is never
// dereferenced.
inline IDirect3DTexture9* FakeTexture(int n = 0) {
  static char storage[32];
  return reinterpret_cast<IDirect3DTexture9*>(storage + n);
}

// Gives slot `slot` a texture of w x h.
inline void TextureGive(KXL::Obj2State* state, int slot, int w, int h) {
  state->TextureInfo[slot] = std::make_unique<KXL::Obj2TextureInfo>();
  state->TextureInfo[slot]->Width = w;
  state->TextureInfo[slot]->Height = h;
  state->Textures[slot] = FakeTexture(slot);
}

// What must hold for any record a reader produced, however broken the file.
inline void ExpectConsistent(const KXL::Obj2Data& obj) {
  EXPECT_GE(obj.TextureCount, 0);
  EXPECT_LE(obj.TextureCount, KXL::kObj2TextureMax);
  EXPECT_GE(obj.PartCount, 0);
  EXPECT_LE(obj.PartCount, KXL::kObj2PartMax);
  ASSERT_FALSE(obj.Motions.empty());
  EXPECT_LE(obj.Motions.size(), size_t(KXL::kObj2KeyListMax));
  for (const auto& name : obj.TextureNames) EXPECT_LT(std::strlen(name), 256u);
  for (int p = 0; p < KXL::kObj2PartMax; ++p) {
    for (const KXL::Obj2KeyList& list : obj.Parts[p].Lists) {
      ASSERT_GE(list.First, 0);
      ASSERT_GE(list.Count, 0);
      ASSERT_LE(size_t(list.First) + size_t(list.Count), obj.Keys.size());
    }
    // Every chain of parents reaches part 0 within the parts.
    int q = p, steps = 0;
    while (q != 0 && steps <= KXL::kObj2PartMax) {
      ASSERT_GE(obj.Parents[q], 0);
      ASSERT_LT(obj.Parents[q], KXL::kObj2PartMax);
      q = obj.Parents[q];
      ++steps;
    }
    EXPECT_EQ(q, 0) << "part " << p;
  }
}

}  // namespace kxtest
