// Models made in memory and placed in the library's scene, ready for the
// frame to draw: flat quads and boxes of one colour in one material, each
// shown by a 3D object of its own. For the frame tests and benchmarks; main
// thread, with the device made.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/model_fixture.h"

namespace kxtest {

// One face of a scene model: four corners, clockwise seen from the side it
// faces, that side's normal, and the corners' texture positions (all 0
// unless given).
struct SceneFace {
  KXL::Vec3 corners[4];
  KXL::Vec3 normal;
  KXL::ModelUv uvs[4] = {};
};

// A model of the faces in material 0, coloured `colour`, lit by the frame
// unless `lit` is false, drawn as `vb_type`, ready to draw; its id, or -1
// when no model slot is free.
inline int32_t SceneModelMake(const std::vector<SceneFace>& faces, KXL::ModelColor colour, bool lit = true,
                              int32_t vb_type = KXL::VB_TYPE::INDEX) {
  const int32_t id = KXL::ModelSlotReserve();
  if (id < 0) return id;
  KXL::ModelData* m = KXL::ModelGet(id);
  for (const SceneFace& face : faces) {
    const int32_t first = int32_t(m->Positions.size());
    for (const KXL::Vec3& corner : face.corners) {
      m->Positions.push_back(corner);
      m->Normals.push_back(face.normal);
      m->Colors.push_back(colour);
      m->Skin.push_back(KXL::ModelSkin{0, 0, 1, 0});
    }
    m->Uvs.insert(m->Uvs.end(), face.uvs, face.uvs + 4);
    KXL::ModelFace f = FaceOf({{first, first}, {first + 1, first + 1}, {first + 2, first + 2}, {first + 3, first + 3}}, 0);
    f.Normal = face.normal;
    m->Faces.push_back(f);
  }
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = int32_t(m->Positions.size());
  m->SkinnedPositions = m->Positions;
  m->SkinnedNormals = m->Normals;
  m->FaceCount = int32_t(m->Faces.size());
  m->Materials[0].Color = colour;
  m->Materials[0].DrawMode = 4;
  for (float& c : m->ColorScale) c = 255;
  m->Lighting = lit ? 1 : 0;
  m->Version = KXL::kKxpVersionCurrent;
  SubMeshesFromFaces(m);
  m->VbType = vb_type;
  m->Loaded.store(1);
  KXL::RenderCompanionSize(KXL::RenderCompanionGet(id));
  KXL::ModelReadinessPoll();
  KXL::ModelBufferRebuild(m);
  return id;
}

// `texture` as texture `index` of model `id`, owned by its companion from
// now on (a texture there before is released); the model's materials are
// left as they are. False, the texture released, when it cannot be placed.
inline bool ModelTextureSet(int32_t id, IDirect3DTexture9* texture, int32_t index) {
  KXL::ModelData* m = KXL::ModelGet(id);
  const int32_t count = m->TextureCount > index ? m->TextureCount : index + 1;
  m->TextureCount = int16_t(count);
  m->Textures.resize(size_t(count));
  D3DSURFACE_DESC desc = {};
  texture->GetLevelDesc(0, &desc);
  m->Textures[size_t(index)].Width = int32_t(desc.Width);
  m->Textures[size_t(index)].Height = int32_t(desc.Height);
  KXL::RenderCompanion* companion = KXL::RenderCompanionGet(id);
  KXL::RenderCompanionSize(companion);
  if (companion->Textures.size() != size_t(count)) {
    texture->Release();
    return false;
  }
  if (companion->Textures[size_t(index)]) companion->Textures[size_t(index)]->Release();
  companion->Textures[size_t(index)] = texture;
  return true;
}

// Texture `index` (1 unless given) of model `id`: 4 x 4 texels, texel (x, y)
// of `argb(x, y)`, as ModelTextureSet places it. False when it cannot be
// made.
inline bool ModelTextureGive(IDirect3DDevice9* device, int32_t id, const std::function<uint32_t(int x, int y)>& argb,
                             int32_t index = 1) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) return false;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = argb(x, y);
    texture->UnlockRect(0);
  }
  return ModelTextureSet(id, texture, index);
}

// The same with every texel `argb`.
inline bool ModelTextureGive(IDirect3DDevice9* device, int32_t id, uint32_t argb, int32_t index = 1) {
  return ModelTextureGive(device, id, [argb](int, int) { return argb; }, index);
}

// A square of side `size` centred on `centre`, level and facing up.
inline SceneFace LevelSquare(KXL::Vec3 centre, float size) {
  const float h = size / 2;
  const float x = centre.x, y = centre.y, z = centre.z;
  return SceneFace{{{x - h, y, z - h}, {x - h, y, z + h}, {x + h, y, z + h}, {x + h, y, z - h}}, {0, 1, 0}};
}

// A square of side `size` centred on `centre`, upright and facing -z (the
// default camera).
inline SceneFace FacingSquare(KXL::Vec3 centre, float size) {
  const float h = size / 2;
  const float x = centre.x, y = centre.y, z = centre.z;
  return SceneFace{{{x - h, y - h, z}, {x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}}, {0, 0, -1}};
}

// `face` with a texture spread over it once: u 0 at its first two corners
// and 1 at the others (left to right for the squares above), v 0 at its
// second and third.
inline SceneFace TextureSpread(SceneFace face) {
  const KXL::ModelUv uvs[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  std::copy(uvs, uvs + 4, face.uvs);
  return face;
}

// The six faces of a cube of side `size` centred on `centre`.
inline std::vector<SceneFace> CubeFaces(KXL::Vec3 centre, float size) {
  const float h = size / 2;
  auto at = [&](float dx, float dy, float dz) { return KXL::Vec3{centre.x + dx, centre.y + dy, centre.z + dz}; };
  return {
      {{at(-h, -h, -h), at(-h, h, -h), at(h, h, -h), at(h, -h, -h)}, {0, 0, -1}},
      {{at(h, -h, h), at(h, h, h), at(-h, h, h), at(-h, -h, h)}, {0, 0, 1}},
      {{at(-h, -h, h), at(-h, h, h), at(-h, h, -h), at(-h, -h, -h)}, {-1, 0, 0}},
      {{at(h, -h, -h), at(h, h, -h), at(h, h, h), at(h, -h, h)}, {1, 0, 0}},
      {{at(-h, h, -h), at(-h, h, h), at(h, h, h), at(h, h, -h)}, {0, 1, 0}},
      {{at(-h, -h, h), at(-h, -h, -h), at(h, -h, -h), at(h, -h, h)}, {0, -1, 0}},
  };
}

// A 3D object of the scene showing `model` where the model stands; its id.
inline int32_t ScenePlace(int32_t model) {
  KXL::ObjectTable& objects = KXL::SceneObjects();
  const int32_t object = objects.Create();
  if (object < 0) return object;
  objects.Get(object)->ModelId = model;
  objects.MatrixUpdate(object);
  return object;
}

// Every model of `ids` deleted and freed, and every object with them.
inline void SceneClear(const std::vector<int32_t>& ids) {
  KXL::SceneObjectsFree();
  for (int32_t id : ids)
    if (id >= 0) KXL::ModelDelete(id);
  KXL::ModelPurge();
}

}  // namespace kxtest
