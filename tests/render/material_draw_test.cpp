// The material drawing on a real device: every draw type covers the same
// pixels with the same model, the states around a material, and curved
// materials.
#include "render/material_draw.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/effect_slots.h"
#include "render/material_fixture.h"
#include "render/pn_triangles.h"
#include "support/log_capture.h"

namespace KXL {
namespace {

TEST_F(MaterialDrawTest, EveryDrawTypeCoversTheSameTriangles) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t polygons;
  };
  const Case cases[] = {
      {"OFF", VB_TYPE::OFF, 3},     {"CPU", VB_TYPE::CPU, 3},        {"ON", VB_TYPE::ON, 3},
      {"INDEX", VB_TYPE::INDEX, 3}, {"GROUP", VB_TYPE::GROUP, 0},    {"INDEXUP", VB_TYPE::INDEXUP, 2},
      {"HLSL", VB_TYPE::HLSL, 3},  // by the bone effect
      {"DISPLACEMENT", VB_TYPE::DISPLACEMENT, 3},  // a height map of 0
  };
  ASSERT_TRUE(TextureGive(0xFF000000));
  Model()->Materials[0].DisplacementTexture = 1;
  Model()->Subdivision = 0;  // the displaced copy keeps the model's faces
  KX.LightingOn = 0;  // the bone effect's colours unlit too
  BoneEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  TypeSet(VB_TYPE::OFF);
  Draw();
  const std::vector<bool> reference = Mask();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeSet(c.type);
    EXPECT_EQ(Draw(), c.polygons);
    EXPECT_EQ(At(0.27f, 0.5f), 0xFFFFFFu);  // the quad's centre
    EXPECT_EQ(At(0.72f, 0.4f), 0xFFFFFFu);  // inside the triangle
    EXPECT_EQ(At(0.5f, 0.5f), kBackground);  // between them
    EXPECT_EQ(At(0.01f, 0.01f), kBackground);
    EXPECT_EQ(At(0.99f, 0.99f), kBackground);
    int32_t differing = 0;
    const std::vector<bool> mask = Mask();
    for (size_t i = 0; i < mask.size(); ++i) differing += mask[i] != reference[i];
    EXPECT_EQ(differing, 0);
  }
  EXPECT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
}

// The material's own states: the pass flags against DrawMode and Glow, the
// alpha test, and what the end step leaves on the device.
TEST_F(MaterialDrawTest, PassFlagsDrawModeAndAlphaTestDecideWhatIsDrawn) {
  struct Case {
    const char* name;
    int32_t type;
    uint8_t normal_pass, glow_pass;
    int32_t draw_mode;
    uint8_t glow, alpha_test;
    int16_t alpha_ref;
    int32_t fill_mode;
    bool drawn;
  };
  const Case cases[] = {
      {"normal pass", VB_TYPE::OFF, 1, 0, 4, 0, 0, 0, 2, true},
      {"hidden material", VB_TYPE::INDEX, 1, 0, 0, 0, 0, 0, 1, false},
      {"glow pass, glowing", VB_TYPE::ON, 0, 1, 4, 1, 0, 0, 2, true},
      {"glow pass, not glowing", VB_TYPE::OFF, 0, 1, 4, 0, 0, 0, 2, false},
      {"glow pass, bone type glowing", VB_TYPE::HLSL, 0, 1, 4, 1, 0, 0, 2, true},
      {"glow pass, bone type not glowing", VB_TYPE::HLSL, 0, 1, 4, 0, 0, 0, 2, false},
      {"alpha 128 under reference 200", VB_TYPE::CPU, 1, 0, 4, 0, 1, 200, 2, false},
      {"alpha 128 over reference 50", VB_TYPE::CPU, 1, 0, 4, 0, 1, 50, 2, true},
      {"bone type keeps the alpha test", VB_TYPE::HLSL, 1, 0, 4, 0, 1, 200, 2, false},
  };
  Renderer& renderer = RendererGet();
  IDirect3DDevice9* d = fixture_.Device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelMaterial& material = Model()->Materials[0];
    material.DrawMode = c.draw_mode;
    material.Glow = c.glow;
    material.AlphaTest = c.alpha_test;
    material.AlphaRef = c.alpha_ref;
    material.Color.a = 128;
    Model()->FillMode = c.fill_mode;
    TypeSet(c.type);  // the colour is in the buffers
    renderer.normal_pass = c.normal_pass;
    renderer.glow_pass = c.glow_pass;
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    Draw();
    renderer.normal_pass = 1;
    renderer.glow_pass = 0;
    EXPECT_EQ(At(0.27f, 0.5f) != kBackground, c.drawn);
    DWORD fill = 0, alpha_test = 1;
    d->GetRenderState(D3DRS_FILLMODE, &fill);
    d->GetRenderState(D3DRS_ALPHATESTENABLE, &alpha_test);
    EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));
    EXPECT_EQ(alpha_test, DWORD(FALSE));
  }
}

// A pair of materials with the same half-transparent texture (alpha 100):
// the one with the alpha test and a reference above 100 cuts its texels, so
// the background shows; the other blends them over it.
TEST_F(MaterialDrawTest, AnAlphaTestedPairCutsWhereTheOtherBlends) {
  ASSERT_TRUE(TextureGive(0x64FFFFFF));
  ModelData* m = Model();
  m->Materials.resize(2);
  ModelMaterialReset(&m->Materials[1]);
  m->MaterialCount = 2;
  m->Faces[1].Material = 1;
  for (ModelMaterial& material : m->Materials) {
    material.Color = ModelColor{255, 255, 255, 255};
    material.DrawMode = 4;
    material.Textured = 1;
    material.TextureIndex = 1;
  }
  m->Materials[0].AlphaTest = 1;
  m->Materials[0].AlphaRef = 200;
  kxtest::SubMeshesFromFaces(m);
  IDirect3DDevice9* d = fixture_.Device();
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const uint32_t blended = 0x646477;  // white at 100 / 255 over 0x000020
  for (const int32_t type : {VB_TYPE::OFF, VB_TYPE::INDEX, VB_TYPE::HLSL}) {
    SCOPED_TRACE(type);
    TypeSet(type);
    EXPECT_EQ(Draw({0, 1}), 3);
    EXPECT_EQ(At(0.27f, 0.5f), kBackground);
    EXPECT_TRUE(kxtest::ColourNear(At(0.72f, 0.4f), blended)) << std::hex << At(0.72f, 0.4f);
    // Under a reference of 100 the texels pass.
    m->Materials[0].AlphaRef = 100;
    Draw({0, 1});
    EXPECT_TRUE(kxtest::ColourNear(At(0.27f, 0.5f), blended)) << std::hex << At(0.27f, 0.5f);
    m->Materials[0].AlphaRef = 200;
  }
}

// Stage 0's texture: the Textured byte counts on the buffer path only; a
// keyed material track overrides the material's texture; an index outside
// the model's textures gives none.
TEST_F(MaterialDrawTest, TheTextureRule) {
  ASSERT_TRUE(TextureGive(0xFFFF0000));
  ModelData* m = Model();

  struct Case {
    const char* name;
    int32_t type;
    uint8_t textured;
    int32_t texture_index;
    int16_t key_texture;  // -1: no track
    uint32_t colour;
    bool tex1;  // in shader mode "Tex1" gets texture 1
  };
  const Case cases[] = {
      {"textured", VB_TYPE::OFF, 1, 1, -1, 0xFF0000, true},
      {"not textured", VB_TYPE::OFF, 0, 1, -1, 0xFFFFFF, false},
      {"bone type ignores Textured", VB_TYPE::HLSL, 0, 1, -1, 0xFF0000, true},
      {"index outside the textures", VB_TYPE::INDEX, 1, 5, -1, 0xFFFFFF, false},
      {"texture 0 is none", VB_TYPE::ON, 1, 0, -1, 0xFFFFFF, false},
      {"a track key's texture", VB_TYPE::CPU, 1, 0, 1, 0xFF0000, true},
      {"a track key outside the textures", VB_TYPE::CPU, 1, 1, 9, 0xFFFFFF, false},
  };
  auto prepare = [&](const Case& c) {
    TypeSet(c.type);
    m->Materials[0].Textured = c.textured;
    m->Materials[0].TextureIndex = c.texture_index;
    m->Motions[0].Tracks.clear();
    if (c.key_texture >= 0) {
      MaterialTrack track{};
      track.KeyCount = 1;
      track.Keys[0].TextureIndex = c.key_texture;
      m->Motions[0].Tracks.push_back(track);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c);
    Draw();
    EXPECT_EQ(At(0.27f, 0.5f), c.colour);
    IDirect3DBaseTexture9* stage0 = nullptr;
    fixture_.Device()->GetTexture(0, &stage0);
    EXPECT_EQ(stage0, nullptr);  // the end step
    if (stage0) stage0->Release();
  }

  // In shader mode the texture the rule picks goes to the scene effect's
  // "Tex1" as well, which the shader frame draws the material with, whatever
  // the draw type and wherever the texture came from.
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
  EffectSlotGet(kEffectHlsl3D).reload = 1;
  EffectSlotLoad(kEffectHlsl3D, "HLSL_3D", true);
  ID3DXEffect* scene = EffectSlotGet(kEffectHlsl3D).effect;
  ASSERT_NE(scene, nullptr);
  KX.LibConfig.ShaderMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("shader mode, ") + c.name);
    prepare(c);
    ASSERT_EQ(scene->SetTexture("Tex1", nullptr), D3D_OK);
    Draw();
    IDirect3DBaseTexture9* tex1 = nullptr;
    ASSERT_EQ(scene->GetTexture("Tex1", &tex1), D3D_OK);
    EXPECT_EQ(tex1, c.tex1 ? RenderCompanionGet(id_)->Textures[1] : nullptr);
    if (tex1) tex1->Release();
  }
}

// The bone effect skins the sub-mesh as the processor skins the CPU buffers:
// the triangle, bound to bone 1, turned half a turn about its middle.
TEST_F(MaterialDrawTest, TheBoneEffectSkinsLikeTheProcessor) {
  KX.LightingOn = 0;  // vertex colours as they are
  ModelData* m = Model();
  for (int32_t i = 4; i < 7; ++i) m->Skin[size_t(i)] = ModelSkin{1, 0, 1, 0};
  kxtest::SubMeshesFromFaces(m);
  m->Animated = 1;
  RenderCompanion* companion = RenderCompanionGet(id_);
  ModelPoseStateSize(&companion->Pose, 2);
  D3DXMATRIX bind, turn, back, pose;
  D3DXMatrixTranslation(&bind, 0.72f, 0.5f, 0);
  D3DXMatrixRotationZ(&turn, D3DX_PI);
  D3DXMatrixTranslation(&back, 0.72f, 0.5f, 0);
  D3DXMatrixMultiply(&pose, &turn, &back);
  std::memcpy(&companion->Pose.Bones[1].Bind, static_cast<const D3DMATRIX*>(&bind), sizeof(Mat4));
  std::memcpy(&companion->Pose.Bones[1].Pose, static_cast<const D3DMATRIX*>(&pose), sizeof(Mat4));

  // A world transform of its own, which the effect's view-projection
  // carries.
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 0.05f, 0, 0);
  fixture_.Device()->SetTransform(D3DTS_WORLD, &world);
  TypeSet(VB_TYPE::CPU);
  ASSERT_TRUE(ModelSkinUpdate(Model(), RenderCompanionGet(id_)->Pose));
  Draw();
  const std::vector<bool> processor = Mask();
  // The triangle moved: its old lower left is empty, its new top is drawn.
  EXPECT_EQ(At(0.65f, 0.25f), kBackground);
  EXPECT_NE(At(0.77f, 0.75f), kBackground);

  BoneEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  TypeSet(VB_TYPE::HLSL);
  kxtest::Capture capture;
  EXPECT_EQ(Draw(), 3);  // one pass
  ASSERT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  const std::vector<bool> effect = Mask();
  EXPECT_TRUE(WithinOnePixel(effect, processor));
  EXPECT_TRUE(WithinOnePixel(processor, effect));
  EXPECT_EQ(At(0.65f, 0.25f), kBackground);

  // The blend states are put back for the fixed-function draws that follow.
  DWORD blend = 1, indexed = 1;
  fixture_.Device()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
  fixture_.Device()->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &indexed);
  EXPECT_EQ(blend, DWORD(D3DVBF_DISABLE));
  EXPECT_EQ(indexed, DWORD(FALSE));
  IDirect3DVertexShader9* shader = nullptr;
  fixture_.Device()->GetVertexShader(&shader);
  EXPECT_EQ(shader, nullptr);
  if (shader) shader->Release();
}

// A strip of three quads whose rows blend two bones at weights between 0 and
// 1: bone 0 shifts the strip left, bone 1 turns it about its middle, so the
// strip bends. The bone effect must draw the same bend, in the same colours,
// as the processor does for OFF; taking one of the two bones for both would
// draw a straight strip or a turned one.
TEST_F(MaterialDrawTest, TwoBoneVerticesBlendAlikeOnTheEffectAndTheProcessor) {
  KX.LightingOn = 0;  // vertex colours as they are
  ModelData* m = Model();
  RenderCompanion* companion = RenderCompanionGet(id_);
  kxtest::BentStripMake(m, companion);

  TypeSet(VB_TYPE::OFF);
  Draw();
  const std::vector<bool> rest = Mask();
  ASSERT_TRUE(ModelSkinUpdate(m, companion->Pose));
  Draw();
  const std::vector<uint32_t> processor = pixels_;
  const std::vector<bool> processor_mask = Mask();
  // The pose moves the strip well away from its rest shape; the bend leaves
  // the straight strip's middle empty and reaches right of it at the top.
  int32_t moved = 0;
  for (size_t i = 0; i < rest.size(); ++i) moved += rest[i] != processor_mask[i];
  EXPECT_GT(moved, 200);
  EXPECT_EQ(At(0.38f, 0.75f), kBackground);
  EXPECT_NE(At(0.72f, 0.66f), kBackground);

  BoneEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  TypeSet(VB_TYPE::HLSL);
  kxtest::Capture capture;
  EXPECT_EQ(Draw(), 12);  // six quads, one pass
  ASSERT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  const std::vector<bool> effect_mask = Mask();
  EXPECT_TRUE(WithinOnePixel(effect_mask, processor_mask));
  EXPECT_TRUE(WithinOnePixel(processor_mask, effect_mask));

  // Colours: every pixel inside both shapes, away from their edges.
  auto inside = [&](const std::vector<bool>& mask, int x, int y) {
    return kxtest::MarkedAround(mask, int(kSize), int(kSize), x, y);
  };
  int32_t compared = 0, differing = 0;
  for (int y = 0; y < int(kSize); ++y)
    for (int x = 0; x < int(kSize); ++x) {
      if (!inside(processor_mask, x, y) || !inside(effect_mask, x, y)) continue;
      const size_t i = size_t(y) * kSize + size_t(x);
      ++compared;
      if (!kxtest::ColourNear(pixels_[i], processor[i], 4)) {
        if (differing++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": effect " << std::hex << pixels_[i] << ", processor "
                        << processor[i];
      }
    }
  EXPECT_GT(compared, 150);
  EXPECT_EQ(differing, 0);
}

// A vertex at weight 1 lands where bone 0 alone puts it and at weight 0
// where bone 1 alone puts it, to the bit, however far the other bone throws
// its points, whether the bone effect draws it or, in shader mode, the
// skinning twin of a pass of the shader frame: the reference is the model
// moved by the near bone alone, drawn from the model arrays. A blend that
// subtracts the two bones' places (second + w (first - second), or first +
// (second - first)(1 - w) without setting the first aside at weight 0)
// loses the near place in the far one's rounding, and one bone taken for
// both draws the vertex at the wrong one.
TEST_F(MaterialDrawTest, AVertexAtWeightOneOrZeroLandsExactlyWhereItsOneBoneAlonePutsIt) {
  KX.LightingOn = 0;
  ModelData* m = Model();
  const std::vector<Vec3> rest = m->Positions;
  const Vec3 shift{0.05f, 0.0625f, 0};
  for (Vec3& p : m->Positions) p = Vec3{p.x + shift.x, p.y + shift.y, p.z};
  m->SkinnedPositions = m->Positions;
  TypeSet(VB_TYPE::OFF);
  Draw();
  const std::vector<bool> moved = Mask();
  m->Positions = m->SkinnedPositions = rest;
  Draw();
  ASSERT_NE(Mask(), moved);  // the near bone's move shows

  m->BoneCount = 2;
  RenderCompanion* companion = RenderCompanionGet(id_);
  ModelPoseStateSize(&companion->Pose, 2);
  D3DXMATRIX identity, near_pose, far_pose;
  D3DXMatrixIdentity(&identity);
  D3DXMatrixTranslation(&near_pose, shift.x, shift.y, 0);
  D3DXMatrixTranslation(&far_pose, 1e8f, -3e7f, 0);
  BoneEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  // The shadow map's twin skins in a vertex shader of its own; the other
  // passes' twins share one.
  const char* const drawers[] = {nullptr,  // the bone effect
                                 "ShadowMapTexZ_Technique", "ShadowMapTechnique", "ReflectionModokiTechnique",
                                 "DepthOfFieldTexTechnique", "BloomPolyTechnique"};
  const struct {
    const char* name;
    float weight;
    bool bone0_near;
  } rows[] = {{"weight 1: bone 0 alone", 1.0f, true}, {"weight 0: bone 1 alone", 0.0f, false}};
  for (const char* drawer : drawers) {
    SCOPED_TRACE(drawer ? drawer : "the bone effect");
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      m->Skin.assign(m->Positions.size(), ModelSkin{0, 1, row.weight, 0});
      kxtest::SubMeshesFromFaces(m);  // the sub-meshes carry the skin entries
      for (int32_t b = 0; b < 2; ++b) {
        const bool near_bone = (b == 0) == row.bone0_near;
        std::memcpy(&companion->Pose.Bones[size_t(b)].Bind, static_cast<const D3DMATRIX*>(&identity), sizeof(Mat4));
        std::memcpy(&companion->Pose.Bones[size_t(b)].Pose,
                    static_cast<const D3DMATRIX*>(near_bone ? &near_pose : &far_pose), sizeof(Mat4));
      }
      TypeSet(VB_TYPE::HLSL);
      EXPECT_EQ(drawer ? PassDraw(drawer) : Draw(), 3);
      ASSERT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
      const std::vector<bool> drawn = Mask();
      int32_t differing = 0;
      for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != moved[i];
      EXPECT_EQ(differing, 0);
    }
  }
}

// Without the bone effect: one ERROR box per marking, and the material in its
// rest shape through the fixed function.
TEST_F(MaterialDrawTest, AMissingBoneEffectDrawsTheRestShape) {
  TypeSet(VB_TYPE::OFF);
  Draw();
  const std::vector<bool> rest = Mask();
  BoneEffectFrom(kxtest::ExeFolderGet() + "\\no_such_data");
  TypeSet(VB_TYPE::HLSL);
  kxtest::Capture capture;
  Draw();
  Draw();
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].caption, "ERROR");
  EXPECT_EQ(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_EQ(Mask(), rest);
}

// Curved materials (DrawMode 5): each triangle becomes its PN patch at the
// model's subdivision level. Normals across the plane give exactly the flat
// triangles' pixels; normals leaning out of the shape bulge it past them;
// without the tables the triangles are drawn flat. The counter counts the
// model's triangles, not the small ones.
TEST_F(MaterialDrawTest, CurvedMaterialsDrawTheirPatches) {
  PnTablesBuild();  // LibInit's
  TypeSet(VB_TYPE::OFF);
  EXPECT_EQ(Draw(), 3);
  const std::vector<bool> flat = Mask();
  EXPECT_EQ(At(0.07f, 0.5f), kBackground);  // left of the quad's left edge
  ModelData* m = Model();
  m->Materials[0].DrawMode = 5;
  for (const int16_t level : {int16_t(1), int16_t(6), int16_t(-2), int16_t(30)}) {
    SCOPED_TRACE(level);
    m->Subdivision = level;
    EXPECT_EQ(Draw(), 3);
    EXPECT_EQ(Mask(), flat);
  }

  // Each corner's normal leans away from the middle of its face.
  const Vec3 middles[2] = {{0.275f, 0.5f, 0}, {0.7333f, 0.4f, 0}};
  for (size_t i = 0; i < m->Normals.size(); ++i) {
    const Vec3& p = m->Positions[i];
    const Vec3& c = middles[i < 4 ? 0 : 1];
    D3DXVECTOR3 n(p.x - c.x, p.y - c.y, -0.1f);
    D3DXVec3Normalize(&n, &n);
    m->Normals[i] = Vec3{n.x, n.y, n.z};
  }
  m->Subdivision = 6;
  EXPECT_EQ(Draw(), 3);
  const std::vector<bool> curved = Mask();
  EXPECT_EQ(At(0.07f, 0.5f), 0xFFFFFFu);
  EXPECT_EQ(At(0.27f, 0.5f), 0xFFFFFFu);
  int32_t past = 0, lost = 0;
  for (size_t i = 0; i < flat.size(); ++i) {
    past += curved[i] && !flat[i];
    lost += flat[i] && !curved[i];
  }
  EXPECT_GT(past, 40);
  EXPECT_EQ(lost, 0);

  PnTablesFree();
  EXPECT_EQ(Draw(), 3);
  EXPECT_EQ(Mask(), flat);
  PnTablesBuild();
}

}  // namespace
}  // namespace KXL
