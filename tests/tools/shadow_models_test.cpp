// shadow_sample's ground and creature as the generator writes them, read
// back through the library's reader, posed by its animation and given to
// its stencil-volume build.
#include "datagen/shadow_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/model_fixture.h"
#include "render/shadow_volume.h"
#include "tools/model_check.h"

namespace {

using KXL::Vec3;

struct Bounds {
  Vec3 lo, hi;
};
Bounds BoundsOf(const std::vector<Vec3>& points) {
  Bounds b{points[0], points[0]};
  for (const Vec3& p : points) {
    b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
    b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
  }
  return b;
}

TEST(ShadowModels, TheGroundIsAFlatSquareOfCellsFacingUpWithItsSubMesh) {
  auto m = kxtest::ModelRead(datagen::GroundModel());
  EXPECT_EQ(m->Version, 2009000);
  EXPECT_EQ(m->FaceCount, 2 * datagen::kGroundCells * datagen::kGroundCells);
  EXPECT_EQ(m->BoneCount, 2);
  const Bounds b = BoundsOf(m->Positions);
  EXPECT_EQ(b.lo.x, -50.0f);
  EXPECT_EQ(b.hi.z, 50.0f);
  EXPECT_EQ(b.lo.y, 0.0f);
  EXPECT_EQ(b.hi.y, 0.0f);
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    const KXL::ModelFace& face = m->Faces[size_t(f)];
    ASSERT_EQ(face.CornerCount, 3);
    const Vec3 a = m->Positions[size_t(face.Corners[0].Position)], p = m->Positions[size_t(face.Corners[1].Position)],
               c = m->Positions[size_t(face.Corners[2].Position)];
    // (B - A) x (C - A) looks at a viewer who sees the corners clockwise.
    const float up = (p.z - a.z) * (c.x - a.x) - (p.x - a.x) * (c.z - a.z);
    ASSERT_GT(up, 0.0f) << "face " << f;
  }
  ASSERT_EQ(m->MaterialCount, 1);
  EXPECT_EQ(m->Materials[0].SubMesh.FaceCount, m->FaceCount);
  EXPECT_EQ(m->Materials[0].TextureIndex, 1);
  EXPECT_STREQ(m->Textures[1].Name, datagen::kGroundTexture);
  // The texture repeats once per cell.
  EXPECT_EQ(m->Uvs[size_t(datagen::kGroundCells)].u, float(datagen::kGroundCells));
}

// The ground's texels stay close to one brightness, so that lit and
// shadowed ground (0.75 of it) fall into two separate bands.
TEST(ShadowModels, TheGroundTextureKeepsToOneBandOfBrightness) {
  const uint32_t size = 64;
  float lo = 1e9f, hi = 0;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const uint32_t t = datagen::GroundTexel(size, x, y);
      const float level = float((t >> 16 & 0xff) + (t >> 8 & 0xff) + (t & 0xff));
      lo = std::min(lo, level);
      hi = std::max(hi, level);
    }
  EXPECT_LT(hi * 0.75f * 1.05f, lo);
}

TEST(ShadowModels, TheCreatureIsClosedAboutFourHighAndStandsOnTheGround) {
  auto m = kxtest::ModelRead(datagen::PupuModel());
  EXPECT_EQ(m->Version, 2008000);
  EXPECT_GE(m->FaceCount, 300);
  EXPECT_LE(m->FaceCount, 600);
  for (const auto& [bone, surface] : kxtest::BoneSurfaces(*m)) {
    EXPECT_EQ(bone, 1);  // every vertex on the body bone
    EXPECT_EQ(surface.unmatched_edges, 0u);
    EXPECT_GT(surface.volume, 10.0);
  }
  const Bounds b = BoundsOf(m->Positions);
  EXPECT_GE(b.lo.y, 0.0f);
  EXPECT_LT(b.lo.y, 0.2f);
  EXPECT_GT(b.hi.y, 3.8f);
  EXPECT_LT(b.hi.y, 4.5f);
  // Its texture has no opaque black, which the loader would make clear.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) ASSERT_NE(datagen::PupuTexel(64, x, y), 0u);
}

TEST(ShadowModels, MotionZeroBobsTheCreatureUpAndDownThroughItsLoop) {
  auto m = kxtest::ModelRead(datagen::PupuModel());
  ASSERT_GE(m->Motions.size(), 1u);
  const int32_t frames = m->Motions[0].Frames;
  float lowest = 1e9f, highest = -1e9f;
  for (int32_t frame = 0; frame < frames; ++frame) {
    const Bounds b = BoundsOf(kxtest::Posed(m.get(), 0, frame).positions);
    lowest = std::min(lowest, b.lo.y);
    highest = std::max(highest, b.lo.y);
  }
  EXPECT_GE(lowest, -0.01f);  // never below the ground
  EXPECT_GT(highest - lowest, 0.4f);
  // The loop closes: its last frame leads back to its first.
  const Bounds first = BoundsOf(kxtest::Posed(m.get(), 0, 0).positions);
  const Bounds last = BoundsOf(kxtest::Posed(m.get(), 0, frames - 1).positions);
  EXPECT_NEAR(first.lo.y, last.lo.y, 0.1f);
}

// The creature's triangles meet at shared points, so its volume keeps only
// the quads of its outline against the light.
struct OneCaster : KXL::ShadowScene {
  explicit OneCaster(std::unique_ptr<KXL::ModelData> m) : model(std::move(m)) {}
  std::unique_ptr<KXL::ModelData> model;
  int32_t ObjectCount() override { return 1; }
  bool Object(int32_t, KXL::ShadowObject* out) override {
    *out = KXL::ShadowObject{true, 0, kxtest::Identity()};
    return true;
  }
  const KXL::ModelData* Model(int32_t id) override { return id == 0 ? model.get() : nullptr; }
  bool CompanionExists(int32_t) override { return true; }
  const KXL::IndexArraysTable* IndexArrays(int32_t) override { return nullptr; }
};

TEST(ShadowModels, TheCreaturesVolumeIsItsOutlineOnly) {
  OneCaster scene(kxtest::ModelRead(datagen::PupuModel()));
  scene.model->ShadowKind = KXL::SHADOW_KIND::VOLUME;
  scene.model->VbType = KXL::VB_TYPE::ON;
  KXL::ShadowVolumeTable table;
  table.Build(&scene, Vec3{-150, 300, -350});
  const int32_t quads = table.Count(0) / 6;
  EXPECT_GT(quads, 20);
  // About half the triangles face along the light, three edges each; but
  // for the outline's, every edge meets its reverse and drops out.
  EXPECT_LT(quads * 4, scene.model->FaceCount * 3 / 2);
  // Eight of them stay below the frame's vertex limit.
  EXPECT_LT(8 * 3 * scene.model->FaceCount, KXL::kShadowVolumeVertexLimit);
}

}  // namespace
