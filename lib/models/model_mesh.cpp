#include "models/model_mesh.h"

#include <cmath>

#include "models/exact_index.h"

namespace KXL {
namespace {

const MathApi kMath{};

template <typename T>
void Grow(std::vector<T>* v, size_t n) {
  if (v->size() < n) v->resize(n, T{});
}

// The position of a corner, or null when its index names no entry.
const Vec3* CornerPosition(const ModelData& m, const ModelCorner& c) {
  return c.Position >= 0 && size_t(c.Position) < m.Positions.size() ? &m.Positions[size_t(c.Position)]
                                                                    : nullptr;
}

Vec3 FaceNormal(const ModelData& m, const ModelFace& f) {
  const Vec3* p0 = CornerPosition(m, f.Corners[0]);
  const Vec3* p1 = CornerPosition(m, f.Corners[1]);
  const Vec3* p2 = CornerPosition(m, f.Corners[2]);
  if (!p0 || !p1 || !p2) return Vec3{0, 0, 0};
  return FaceNormalCalc(*p0, *p1, *p2);
}

int32_t CornersOf(const ModelFace& f) {
  return f.CornerCount < kModelCornerMax ? f.CornerCount : kModelCornerMax;
}

void DistinctNormalsBuild(ModelData* m) {
  std::vector<Vec3> table;
  table.reserve(size_t(m->PositionCount > 0 ? m->PositionCount : 1));
  ExactIndex<Vec3> index(table.capacity());
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    ModelFace& face = m->Faces[size_t(f)];
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      ModelCorner& corner = face.Corners[c];
      const Vec3 n = corner.Position >= 0 && corner.Position < m->PositionCount
                         ? m->SkinnedNormals[size_t(corner.Position)]
                         : Vec3{0, 0, 0};
      int32_t found = index.Find(n);
      if (found < 0) {
        found = int32_t(table.size());
        table.push_back(n);
        index.Add(n, found);
      }
      corner.Normal = found;
    }
  }
  m->NormalCount = int32_t(table.size());
  Grow(&table, 1);
  if (m->Normals.size() < table.size()) m->Normals.resize(table.size());
  std::copy(table.begin(), table.end(), m->Normals.begin());
}

// Appends one vertex (position, normal, colour, uv) to the four arrays and
// returns its corner.
ModelCorner VertexAppend(ModelData* m, Vec3 p, Vec3 n, ModelColor c, ModelUv t) {
  const ModelCorner corner{m->PositionCount++, m->NormalCount++, m->ColorCount++, m->UvCount++};
  Grow(&m->Positions, size_t(m->PositionCount));
  Grow(&m->Normals, size_t(m->NormalCount));
  Grow(&m->Colors, size_t(m->ColorCount));
  Grow(&m->Uvs, size_t(m->UvCount));
  Grow(&m->Skin, size_t(m->PositionCount));
  Grow(&m->SkinnedPositions, size_t(m->PositionCount));
  Grow(&m->SkinnedNormals, size_t(m->PositionCount));
  m->Positions[size_t(corner.Position)] = p;
  m->Normals[size_t(corner.Normal)] = n;
  m->Colors[size_t(corner.Color)] = c;
  m->Uvs[size_t(corner.Uv)] = t;
  return corner;
}

template <typename T>
T Entry(const std::vector<T>& v, int32_t i) {
  return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : T{};
}

Vec3 Mid(Vec3 a, Vec3 b) { return Vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }
ModelUv Mid(ModelUv a, ModelUv b) { return ModelUv{(a.u + b.u) * 0.5f, (a.v + b.v) * 0.5f}; }

// The four quads that replace `quad`, appended after the faces in use.
void QuadReplace(ModelData* m, const ModelFace quad) {
  Vec3 p[4], n[4];
  ModelColor c[4];
  ModelUv t[4];
  for (int k = 0; k < 4; ++k) {
    const ModelCorner& corner = quad.Corners[k];
    p[k] = Entry(m->Positions, corner.Position);
    n[k] = Entry(m->Normals, corner.Normal);
    c[k] = Entry(m->Colors, corner.Color);
    t[k] = Entry(m->Uvs, corner.Uv);
  }
  const Vec3 pc{(p[1].x + p[0].x + p[2].x + p[3].x) * 0.25f, (p[1].y + p[0].y + p[2].y + p[3].y) * 0.25f,
                (p[1].z + p[0].z + p[2].z + p[3].z) * 0.25f};
  const ModelUv tc{(t[1].u + t[0].u + t[2].u + t[3].u) * 0.25f, (t[1].v + t[0].v + t[2].v + t[3].v) * 0.25f};
  // Per new face k, its corners as (which input: 0..3 a quad corner, 4 the
  // centre, 5 + e the midpoint of edge e from corner e to corner e + 1).
  static const int kLayout[4][4] = {{0, 5, 4, 8}, {5, 1, 6, 4}, {4, 6, 2, 7}, {8, 4, 7, 3}};
  for (int k = 0; k < 4; ++k) {
    ModelFace face{};
    face.CornerCount = 4;
    face.Material = quad.Material;
    for (int j = 0; j < 4; ++j) {
      const int src = kLayout[k][j];
      Vec3 pos;
      ModelUv uv;
      if (src < 4) {
        pos = p[src];
        uv = t[src];
      } else if (src == 4) {
        pos = pc;
        uv = tc;
      } else {
        const int e = src - 5;
        pos = Mid(p[(e + 1) % 4], p[e]);
        uv = Mid(t[(e + 1) % 4], t[e]);
      }
      face.Corners[j] = VertexAppend(m, pos, n[k], c[k], uv);
    }
    Grow(&m->Faces, size_t(m->FaceCount) + 1);
    m->Faces[size_t(m->FaceCount++)] = face;
  }
}

}  // namespace

Vec3 FaceNormalCalc(Vec3 p0, Vec3 p1, Vec3 p2) {
  // In double precision the products of float differences can neither
  // underflow nor overflow, so the length is zero only for collinear corners
  // and not finite only for a coordinate that is not: a face of millimetres
  // in a model of metres keeps its direction.
  const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
  const double bx = double(p2.x) - p1.x, by = double(p2.y) - p1.y, bz = double(p2.z) - p1.z;
  const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0.0) || !std::isfinite(length)) return Vec3{0, 0, 0};
  return Vec3{float(nx / length), float(ny / length), float(nz / length)};
}

bool ModelFaceDelete(ModelData* m, int32_t index) {
  if (!m || index < 0 || index >= m->FaceCount) return false;
  for (int32_t f = index; f + 1 < m->FaceCount; ++f) m->Faces[size_t(f)] = m->Faces[size_t(f) + 1];
  --m->FaceCount;
  return true;
}

bool ModelNormalCalc(ModelData* m) {
  if (!m) return false;
  const size_t positions = m->PositionCount > 0 ? size_t(m->PositionCount) : 0;
  Grow(&m->SkinnedNormals, positions);
  Vec3* vn = m->SkinnedNormals.data();
  for (size_t i = 0; i < positions; ++i) vn[i] = Vec3{0, 0, 0};
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    ModelFace& face = m->Faces[size_t(f)];
    if (face.CornerCount < 3) continue;
    face.Normal = FaceNormal(*m, face);
    const Vec3 n = face.Normal;
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const int32_t p = face.Corners[c].Position;
      if (p < 0 || size_t(p) >= positions) continue;
      vn[p].x += n.x;
      vn[p].y += n.y;
      vn[p].z += n.z;
    }
  }
  for (size_t i = 0; i < positions; ++i) kMath.Vec3_Normalize(&vn[i]);
  if (m->VbType == VB_TYPE::DISPLACEMENT) DistinctNormalsBuild(m);
  return true;
}

bool ModelQuadSplit(ModelData* m, uint8_t recompute) {
  if (!m) return false;
  if (recompute) {
    // As specified step by step: each quad is replaced and the normals are
    // computed again before the next one is read.
    int32_t n = m->FaceCount;
    for (int32_t i = 0; i < n; ++i) {
      if (m->Faces[size_t(i)].CornerCount != 4) continue;
      QuadReplace(m, m->Faces[size_t(i)]);
      ModelFaceDelete(m, i);
      --i;
      --n;
      ModelNormalCalc(m);
    }
    return true;
  }
  // The same result in one pass: the faces kept move down in order and the
  // new quads are appended after them in the order of their quads.
  const int32_t n = m->FaceCount;
  std::vector<ModelFace> quads;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ModelFace& face = m->Faces[size_t(i)];
    if (face.CornerCount == 4) {
      quads.push_back(face);
    } else {
      m->Faces[size_t(kept++)] = face;
    }
  }
  m->FaceCount = kept;
  for (const ModelFace& quad : quads) QuadReplace(m, quad);
  return true;
}

void ModelBindPositionsGet(const ModelData& m, Vec3 out[kModelBoneMax]) {
  const int32_t bones = m.BoneCount < kModelBoneMax ? m.BoneCount : kModelBoneMax;
  for (int32_t b = 0; b < kModelBoneMax; ++b) out[b] = Vec3{0, 0, 0};
  for (int32_t b = 1; b < bones; ++b) out[b] = m.Bones[b].Position;
  // Parents come before their children, so one pass in index order chains
  // each bone onto its parent's final position.
  for (int32_t b = 1; b < bones; ++b) {
    const int32_t parent = m.Bones[b].Parent;
    if (parent >= 0 && parent < b) {
      out[b] = Vec3{out[b].x + out[parent].x, out[b].y + out[parent].y, out[b].z + out[parent].z};
    }
  }
}

bool ModelAutoBind(ModelData* m, const Vec3 bind[kModelBoneMax]) {
  if (!m) return false;
  const int32_t bones = m->BoneCount < kModelBoneMax ? (m->BoneCount > 0 ? m->BoneCount : 0) : kModelBoneMax;
  Vec3* centre = m->BoneCentres;
  int32_t* count = m->BoneCentreCounts;
  for (int32_t b = 0; b < bones; ++b) {
    centre[b] = bind[b];
    count[b] = 1;
  }
  for (int32_t j = 0; j < bones; ++j) {
    const int32_t parent = m->Bones[j].Parent;
    if (parent <= 0 || parent >= bones) continue;
    centre[parent].x += bind[j].x;
    centre[parent].y += bind[j].y;
    centre[parent].z += bind[j].z;
    ++count[parent];
  }
  for (int32_t b = 0; b < bones; ++b) {
    const float n = float(count[b]);
    centre[b] = Vec3{centre[b].x / n, centre[b].y / n, centre[b].z / n};
  }
  const int32_t positions = m->PositionCount;
  for (int32_t v = 0; v < positions && size_t(v) < m->Skin.size() && size_t(v) < m->Positions.size(); ++v) {
    ModelSkin& skin = m->Skin[size_t(v)];
    if (skin.AutoBind != 1) continue;
    const Vec3 p = m->Positions[size_t(v)];
    int32_t best = 1;
    float best_distance = 99999.9f;
    for (int32_t l = 1; l < bones; ++l) {
      const float d = std::fabs(p.x - centre[l].x) + std::fabs(p.y - centre[l].y) + std::fabs(p.z - centre[l].z);
      if (d < best_distance) {
        best_distance = d;
        best = l;
      }
    }
    skin.Bone0 = uint8_t(best);
    skin.Bone1 = 0;
    skin.Weight = 1.0f;
  }
  return true;
}

}  // namespace KXL
