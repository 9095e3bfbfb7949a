// The per-pass work of 2D animation with no peer to compare against: the
// particle tick at a steady population, the skinning of 32 full bone meshes,
// and the update of 500 2D objects. Figures only, one per row with its unit.
#include <cstdio>
#include <memory>
#include <vector>

#include "anim2d/bone_mesh_table.h"
#include "anim2d/effect_store.h"
#include "anim2d/obj2_animation.h"
#include "bench.h"

namespace {

void Figure(const char* name, double value, const char* unit) {
  std::printf("%-*s %12.2f   %s\n", kxbench::kNameWidth, name, value, unit);
}

// An emitter that keeps about `population` particles alive: particles live 90
// ticks, so it spawns population / 90 per tick, with jitter and gravity.
void ParticleRow(int population) {
  KXL::EffectStore store;
  KXL::EffectData* data = store.DataGet(store.DataCreate());
  data->FrameCount = 1 << 30;
  KXL::EffectFileRef texture{};
  texture.Id = 0;
  data->Textures.push_back(texture);
  KXL::EffectPart& part = data->Parts[size_t(data->PartsCreate())];
  part.Type = KXL::kEffectEmitter;
  KXL::EffectKey& key = part.Keys[0];
  key.On = 1;
  key.EmitPeriod = 1;
  key.EmitCount = int16_t((population + KXL::kParticleLife - 1) / KXL::kParticleLife);
  key.Scale = KXL::Vec3{1, 1, 1};
  key.Colour = KXL::Float4{255, 200, 100, 255};
  KXL::ParticleChannel* ch = key.Channels;
  ch[KXL::kChannelPosition].Velocity = {0, -2, 0, 0};
  ch[KXL::kChannelPosition].VelocityJitter = {1.5f, 1, 0, 0};
  ch[KXL::kChannelPosition].Acceleration = {0, 0.05f, 0, 0};
  ch[KXL::kChannelAngle].Velocity = {0, 0, 3, 0};
  ch[KXL::kChannelColour].Acceleration = {0, 0, 0, -0.02f};
  const int32_t id = store.InstanceCreate(0);
  store.InstanceGet(id)->Position = KXL::Vec3{640, 600, 0};
  store.InstanceSetup(id);
  store.InstanceKeyFind(store.InstanceGet(id));
  for (int tick = 0; tick < 2 * KXL::kParticleLife; ++tick) store.ParticlesUpdate(1.0f);

  const double ns = kxbench::NsPerOp([&] { store.ParticlesUpdate(1.0f); }, 90, 5);
  char name[64];
  std::snprintf(name, sizeof name, "particle tick, %d live", store.Particles.Count());
  Figure(name, ns / store.Particles.Count(), "ns per particle");
}

void ParticleBench() {
  for (int population : {1000, 10000, 50000}) ParticleRow(population);
}

// 32 meshes of 64 x 64 vertices on a chain of 16 bones, every vertex blended
// half and half between two neighbouring bones (the costlier path).
void SkinningBench() {
  constexpr int kSide = 64, kBones = 16;
  auto table = std::make_unique<KXL::BoneMeshTable>();
  for (int slot = 0; slot < KXL::kKxbSlotMax; ++slot) {
    auto mesh = KXL::KXB_Create();
    mesh->BoneCount = kBones;
    mesh->Keys = {{0, 0, 0, 0, 1, 1}, {30, 4, 2, 20, 1.1f, 0.9f}};
    mesh->Motions[0].FrameCount = 60;
    for (int b = 0; b < kBones; ++b) {
      KXL::BoneMesh2DBone& bone = mesh->Bones[b];
      bone.Parent = b > 0 ? b - 1 : 0;
      bone.RestX = b > 0 ? 16.0f : 0.0f;
      bone.RestScaleX = bone.RestScaleY = 1.0f;
      bone.Lists.assign(1, KXL::BoneMesh2DKeyList{0, 2});
    }
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        mesh->Vertices.push_back({float(x) * 4.0f, float(y) * 4.0f});
        const uint16_t b0 = uint16_t(x * (kBones - 1) / kSide);
        mesh->Skin.push_back({b0, uint16_t(b0 + 1), 0.5f, 0});
      }
    }
    mesh->Frame = slot;
    table->Install(slot, std::move(mesh), "bench.KXB");
  }
  const double ns = kxbench::NsPerOp([&] { table->SkinAll(); }, 20, 5);
  Figure("KXB skinning, 32 x 4096 vertices", ns / 1000.0, "us per pass");
}

// 500 objects of 8 parts with 4 keys each on a chain of parents: the frame
// clock and pose of every object, then (separately) their quads.
void ObjectBench() {
  constexpr int kObjects = 500, kParts = 8;
  static char texture;
  KXL::Obj2List list;
  for (int i = 0; i < kObjects; ++i) {
    KXL::Obj2Data* obj = list.Get(list.Create());
    KXL::Obj2State* state = list.StateGet(i);
    state->TextureInfo[0] = std::make_unique<KXL::Obj2TextureInfo>();
    state->TextureInfo[0]->Width = state->TextureInfo[0]->Height = 32;
    state->Textures[0] = reinterpret_cast<IDirect3DTexture9*>(&texture);
    obj->PartCount = kParts;
    obj->Frame = i % 60;
    KXL::Obj2_PosSetInt(obj, (i * 37) % 1280, (i * 53) % 720);
    for (int p = 1; p < kParts; ++p) {
      obj->Parents[p] = p - 1;
      obj->Parts[p].Lists[0] = KXL::Obj2KeyList{int32_t(obj->Keys.size()), 4};
      for (int k = 0; k < 4; ++k) {
        KXL::Obj2Key key = KXL::kObj2KeyDefault;
        key.Frame = k * 15;
        key.X = float(8 + k);
        key.Angle = float(k * 20 - 30);
        key.R = 64 * k;
        obj->Keys.push_back(key);
      }
    }
  }
  const double update = kxbench::NsPerOp(
      [&] {
        for (int i = 0; i < kObjects; ++i) KXL::Obj2_FrameAdvance(list.Get(i), 1.0f);
        KXL::Obj2_UpdateAll(&list);
      },
      50, 5);
  Figure("500 2D objects updated", update / 1000.0, "us per pass");
  std::vector<KXL::Obj2Quad> quads;
  const double build = kxbench::NsPerOp(
      [&] {
        quads.clear();
        KXL::Obj2_DrawAllBuild(&list, &quads);
      },
      50, 5);
  Figure("500 2D objects, quads built", build / 1000.0, "us per pass");
}

const kxbench::Register kParticles("particles", ParticleBench);
const kxbench::Register kSkinning("kxb skinning", SkinningBench);
const kxbench::Register kObjects("2d objects", ObjectBench);

}  // namespace
