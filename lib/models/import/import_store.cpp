/*
 * Copies an ImportModel into a ModelData. The file name is set first in every case. For a Loaded
 * result the vertex arrays and the per-position skin arrays follow, then the faces and the
 * materials, then the weld or the normal computation, and finally Rebuild. The order is needed:
 * ComputedNormalsKeep reads SkinnedNormals and PositionCount only after ModelWeld or
 * ModelNormalCalc has run.
 */
#include "models/import/import_store.h"

#include <algorithm>
#include <cstdio>

#include "models/model_edit.h"
#include "models/model_mesh.h"

namespace KXL {
namespace {

void NameSet(char* out, size_t size, const std::string& text) {
  // snprintf cuts the text to size - 1 bytes and terminates it.
  std::snprintf(out, size, "%s", text.c_str());
}

void MaterialsStore(const ImportModel& in, ModelData* m) {
  // At least one material is kept even when `in` has none. Every entry is reset first, so fields
  // an importer does not write keep their new-material values.
  m->Materials.resize(std::max<size_t>(in.Materials.size(), 1));
  for (ModelMaterial& mt : m->Materials) ModelMaterialReset(&mt);
  for (size_t j = 0; j < in.Materials.size(); ++j) {
    const ImportMaterial& src = in.Materials[j];
    ModelMaterial& mt = m->Materials[j];
    if (src.Named) NameSet(mt.Name, sizeof mt.Name, src.Name);
    mt.TextureIndex = src.TextureIndex;
    mt.Color = ModelColor{src.Color.r, src.Color.g, src.Color.b, src.Color.a};
    mt.DrawMode = src.DrawMode;
    mt.DrawModeExtra = src.Tag;
    mt.DoubleSided = src.DoubleSided;
    mt.Mirror = src.Mirror;
  }
  m->MaterialCount = int32_t(m->Materials.size());

  // Textures follow the same rule: entry 0 always exists and is reset before the copy.
  m->Textures.resize(std::max<size_t>(in.Textures.size(), 1));
  for (ModelTexture& t : m->Textures) ModelTextureReset(&t);
  for (size_t t = 0; t < in.Textures.size(); ++t) {
    m->Textures[t].Used = in.Textures[t].Used;
    NameSet(m->Textures[t].Name, sizeof m->Textures[t].Name, in.Textures[t].Name);
  }
  m->TextureCount = int16_t(m->Textures.size());
}

void FacesStore(const ImportModel& in, ModelData* m) {
  m->Faces.resize(in.Faces.size());
  for (size_t f = 0; f < in.Faces.size(); ++f) {
    const ImportFace& src = in.Faces[f];
    ModelFace& face = m->Faces[f];
    // The face is reset before it is filled, so any field the copy does not write starts at zero.
    face = ModelFace{};
    face.CornerCount = src.CornerCount;
    for (int k = 0; k < kModelCornerMax; ++k) {
      const ImportCorner& c = src.Corners[k];
      face.Corners[k] = ModelCorner{c.Position, c.Normal, c.Color, c.Uv};
    }
    face.Material = src.Material;
  }
  m->FaceCount = int32_t(in.Faces.size());
}

// The vertex normals ModelNormalCalc left in SkinnedNormals become the
// normals array; every corner takes its position's.
void ComputedNormalsKeep(ModelData* m) {
  const size_t n = size_t(m->PositionCount);
  // The min guards against a SkinnedNormals shorter than PositionCount.
  m->Normals.assign(m->SkinnedNormals.begin(), m->SkinnedNormals.begin() + std::min(n, m->SkinnedNormals.size()));
  // Index 0 stays valid even for a model without positions.
  if (m->Normals.empty()) m->Normals.push_back(Vec3{0, 0, 0});
  m->NormalCount = m->PositionCount;
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    // Unused corners get a normal as well; their Position is 0, so their normal is 0.
    for (ModelCorner& c : m->Faces[size_t(f)].Corners) c.Normal = c.Position;
  }
}

}  // namespace

void ImportStore(const ImportModel& in, const char* path, const ImportStoreSteps& steps, ModelData* m) {
  std::snprintf(m->FileName, sizeof m->FileName, "%s", path ? path : "");
  if (in.Outcome != ImportOutcome::Loaded) return;

  const size_t positions = in.Positions.size();
  m->Positions = in.Positions;
  m->PositionCount = int32_t(positions);
  m->Colors.resize(in.Colors.size());
  for (size_t i = 0; i < in.Colors.size(); ++i) {
    const ImportColor& c = in.Colors[i];
    m->Colors[i] = ModelColor{c.r, c.g, c.b, c.a};
  }
  m->ColorCount = int32_t(in.Colors.size());
  m->Uvs.resize(in.Uvs.size());
  for (size_t i = 0; i < in.Uvs.size(); ++i) m->Uvs[i] = ModelUv{in.Uvs[i].u, in.Uvs[i].v};
  m->UvCount = int32_t(in.Uvs.size());
  m->Normals = in.Normals;
  // A placeholder keeps index 0 valid while NormalCount stays at the true count, which may be 0.
  if (m->Normals.empty()) m->Normals.push_back(Vec3{0, 0, 0});
  m->NormalCount = int32_t(in.Normals.size());
  // One skin entry per position, each carrying the caller's auto-bind byte.
  m->Skin.assign(positions, ModelSkin{0, 0, 0.0f, steps.SkinAutoBind});
  m->SkinnedPositions.assign(positions, Vec3{0, 0, 0});
  m->SkinnedNormals.assign(positions, Vec3{0, 0, 0});

  FacesStore(in, m);
  MaterialsStore(in, m);

  if (steps.Weld) {
    ModelWeld(m);
  } else {
    ModelNormalCalc(m);
  }
  // The test reads `in.Normals` rather than m->Normals, because m->Normals already holds the
  // placeholder.
  if (in.Normals.empty()) ComputedNormalsKeep(m);
  m->Rebuild = 1;
}

}  // namespace KXL
