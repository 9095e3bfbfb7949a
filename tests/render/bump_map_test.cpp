// Bump-mapped materials on a real device: a model of draw type BUMPMAP is
// drawn by the bump-map effect where its OFF silhouette is, lit by its
// normal map; without the effect it is drawn plainly, after one box.
#include "render/bump_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/effect_slots.h"
#include "render/material_fixture.h"
#include "support/log_capture.h"

namespace KXL {
namespace {

constexpr uint32_t kFlatNormals = 0xFF8080FF;    // (0, 0, 1): the surface's own normal
constexpr uint32_t kTiltedNormals = 0xFF80FF80;  // (0, 1, 0): towards the binormal

// The fixture's model with a white decal (texture 1) and a normal map
// (texture 2), drawn first as OFF for the silhouette to compare with.
class BumpMapTest : public MaterialDrawTest {
 protected:
  void SetUp() override {
    MaterialDrawTest::SetUp();
    ASSERT_TRUE(TextureGive(0xFFFFFFFF, 1));
    ASSERT_TRUE(TextureGive(kFlatNormals, 2));
    ModelMaterial& material = Model()->Materials[0];
    material.Textured = 1;
    material.TextureIndex = 1;
    material.BumpOn = 1;
    material.BumpTexture = 2;
    TypeSet(VB_TYPE::OFF);
    Draw();
    silhouette_ = Mask();
    saved_light_ = Light;
  }
  void TearDown() override {
    Light = saved_light_;
    MaterialDrawTest::TearDown();
  }

  // The bump-map effect is loaded from `folder`'s System/HLSL at its next
  // use, as after a device reset.
  static void BumpEffectFrom(const std::string& folder) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", folder.c_str());
    EffectsUnmarked();
    EffectSlotGet(kEffectBumpMap).reload = 1;
  }

  std::vector<bool> silhouette_;
  LightRecord saved_light_;
};

TEST_F(BumpMapTest, TheModelIsDrawnWhereItsSilhouetteIsAndLitByItsNormalMap) {
  BumpEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  TypeSet(VB_TYPE::BUMPMAP);
  kxtest::Capture capture;
  struct Case {
    const char* name;
    Vec3 light;            // the light's position, a direction from the model
    uint32_t normal_map;   // 0: the material has none
    int32_t draw_mode;
    uint32_t expected;     // the white decal x (0.2 + 0.8 x the bump lighting)
  };
  const Case cases[] = {
      {"facing the light", {0, 0, -10}, kFlatNormals, 4, 0xFFFFFF},
      {"light along the surface", {10, 0, 0}, kFlatNormals, 4, 0x333333},
      {"bumps tilted towards the light", {0, -10, 0}, kTiltedNormals, 4, 0xFFFFFF},
      {"bumps tilted away from it", {0, 10, 0}, kTiltedNormals, 4, 0x333333},
      {"no normal map: flat", {10, 0, 0}, 0, 4, 0x333333},
      {"no normal map, facing the light", {0, 0, -10}, 0, 4, 0xFFFFFF},
      {"a curved material: its flat triangles", {0, 0, -10}, kFlatNormals, 5, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Light.Position[0] = c.light.x;
    Light.Position[1] = c.light.y;
    Light.Position[2] = c.light.z;
    ModelMaterial& material = Model()->Materials[0];
    material.DrawMode = c.draw_mode;
    material.BumpTexture = c.normal_map ? 2 : 0;
    if (c.normal_map) {
      ASSERT_TRUE(TextureGive(c.normal_map, 2));
    }
    EXPECT_EQ(Draw(), 3);
    EXPECT_TRUE(kxtest::ColourNear(At(0.27f, 0.5f), c.expected)) << std::hex << At(0.27f, 0.5f);
    EXPECT_TRUE(kxtest::ColourNear(At(0.72f, 0.4f), c.expected)) << std::hex << At(0.72f, 0.4f);
    EXPECT_EQ(Mask(), silhouette_);
  }
  EXPECT_NE(EffectSlotGet(kEffectBumpMap).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());

  // Every material of the model is drawn for the entry of any one of them.
  ModelData* m = Model();
  m->Materials.resize(2);
  ModelMaterialReset(&m->Materials[1]);
  m->Materials[1].DrawMode = 4;
  m->MaterialCount = 2;
  m->Faces[1].Material = 1;
  Light.Position[2] = -10;
  Light.Position[0] = Light.Position[1] = 0;
  EXPECT_EQ(Draw(), 3);
  EXPECT_NE(At(0.72f, 0.4f), kBackground);

  // Marked again, as by a device reset: the effect and its declaration are
  // made again and the model is drawn in the same frame.
  BumpEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  EXPECT_EQ(Draw(), 3);
  EXPECT_EQ(Mask(), silhouette_);
  EXPECT_EQ(EffectSlotGet(kEffectBumpMap).reload, 0);
}

TEST_F(BumpMapTest, WithoutItsEffectTheModelIsDrawnPlainlyAfterOneBox) {
  BumpEffectFrom(kxtest::ExeFolderGet() + "\\no_such_data");
  TypeSet(VB_TYPE::BUMPMAP);
  kxtest::Capture capture;
  EXPECT_EQ(Draw(), 3);
  Draw();
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].caption, "ERROR");
  EXPECT_EQ(EffectSlotGet(kEffectBumpMap).effect, nullptr);
  EXPECT_EQ(Mask(), silhouette_);
  EXPECT_EQ(At(0.27f, 0.5f), 0xFFFFFFu);  // the decal, unlit
}

}  // namespace
}  // namespace KXL
