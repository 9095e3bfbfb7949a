#include "render/model_skin.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "models/model_mesh.h"

namespace KXL {
namespace {

const MathApi kMath{};

// The point p - bind transformed by the pose, as Vec3_Transform computes it.
Vec3 BoneMove(const Vec3& p, const SkinBone& bone) {
  Vec3 out;
  kMath.Vec3_Transform(&out, p.x - bone.bind.x, p.y - bone.bind.y, p.z - bone.bind.z, bone.pose);
  return out;
}

void BonesClamp(ModelSkin* skin, int32_t count) {
  if (skin->Bone0 >= count) skin->Bone0 = 0;
  if (skin->Bone1 >= count) skin->Bone1 = 0;
}

int32_t CornersOf(const ModelFace& face) {
  return face.CornerCount < kModelCornerMax ? face.CornerCount : kModelCornerMax;
}

#if defined(__SSE2__)
// A bone's rows as vectors, with its bind position folded into the
// translation. The results differ from the one-point rule only by the
// rounding of that fold.
struct alignas(16) BoneRows {
  __m128 r0, r1, r2;
  __m128 t;  // translation - bind x rows
};

__m128 Row(const float* m) { return _mm_setr_ps(m[0], m[1], m[2], 0.0f); }

// A point splatted per axis.
struct Splat {
  __m128 x, y, z;
};

inline Splat SplatOf(__m128 p) {
  return Splat{_mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)),
               _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2))};
}

// (p - bind) x pose, as p x pose + (translation - bind x pose): the bind
// position is folded into the translation once per bone.
inline __m128 Transform(const Splat& p, const BoneRows& b) {
  __m128 r = _mm_add_ps(_mm_mul_ps(p.x, b.r0), _mm_mul_ps(p.y, b.r1));
  r = _mm_add_ps(r, _mm_mul_ps(p.z, b.r2));
  return _mm_add_ps(r, b.t);
}

// v x pose without its translation row. The scalar form adds a zero
// translation, which only turns a -0 into +0: equal values either way.
inline __m128 Turn(const Splat& v, const BoneRows& b) {
  const __m128 r = _mm_add_ps(_mm_mul_ps(v.x, b.r0), _mm_mul_ps(v.y, b.r1));
  return _mm_add_ps(r, _mm_mul_ps(v.z, b.r2));
}

inline __m128 Load3(const Vec3& v) {
  const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&v.x)));
  return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

inline void Store3(Vec3* out, __m128 v) {
  _mm_store_sd(reinterpret_cast<double*>(&out->x), _mm_castps_pd(v));
  _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}

void BoneRowsMake(const SkinBone* bones, int32_t count, BoneRows* rows) {
  for (int32_t b = 0; b < count; ++b) {
    const Mat4& m = bones[b].pose;
    rows[b].r0 = Row(m.m[0]);
    rows[b].r1 = Row(m.m[1]);
    rows[b].r2 = Row(m.m[2]);
    const Vec3& c = bones[b].bind;
    __m128 bind = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c.x), rows[b].r0), _mm_mul_ps(_mm_set1_ps(c.y), rows[b].r1));
    bind = _mm_add_ps(bind, _mm_mul_ps(_mm_set1_ps(c.z), rows[b].r2));
    rows[b].t = _mm_sub_ps(Row(m.m[3]), bind);
  }
}
#endif

}  // namespace

Vec3 SkinPoint(Vec3 p, ModelSkin* skin, const SkinBone* bones, int32_t count) {
  BonesClamp(skin, count);
  const float w = skin->Weight;
  if (w > 0.0f && w < 1.0f) {
    const Vec3 p0 = BoneMove(p, bones[skin->Bone0]);
    const Vec3 p1 = BoneMove(p, bones[skin->Bone1]);
    const float k = 1.0f - w;
    return Vec3{p0.x + (p1.x - p0.x) * k, p0.y + (p1.y - p0.y) * k, p0.z + (p1.z - p0.z) * k};
  }
  return BoneMove(p, bones[w >= 1.0f ? skin->Bone0 : skin->Bone1]);
}

void SkinPoints(const Vec3* in, ModelSkin* skin, Vec3* out, int32_t n, const SkinBone* bones, int32_t count,
                bool clamp_weights) {
  if (clamp_weights) {
    for (int32_t i = 0; i < n; ++i) skin[i].Weight = std::min(std::max(skin[i].Weight, 0.0f), 1.0f);
  }
#if defined(__SSE2__)
  BoneRows rows[kModelBoneMax];
  count = std::min(count, kModelBoneMax);
  BoneRowsMake(bones, count, rows);
  auto one = [&](int32_t i, __m128 point) {
    ModelSkin& s = skin[i];
    BonesClamp(&s, count);
    const Splat p = SplatOf(point);
    const float w = s.Weight;
    if (w > 0.0f && w < 1.0f) {
      const __m128 p0 = Transform(p, rows[s.Bone0]);
      const __m128 p1 = Transform(p, rows[s.Bone1]);
      return _mm_add_ps(p0, _mm_mul_ps(_mm_sub_ps(p1, p0), _mm_set1_ps(1.0f - w)));
    }
    return Transform(p, rows[w >= 1.0f ? s.Bone0 : s.Bone1]);
  };
  int32_t i = 0;
  // 16-byte loads and stores for all but the last point: the fourth lane
  // reads the next point's x and writes over the next result's x, which
  // the next step writes again.
  for (const int32_t wide = in != out ? n - 1 : 0; i < wide; ++i)
    _mm_storeu_ps(&out[i].x, one(i, _mm_loadu_ps(&in[i].x)));
  for (; i < n; ++i) Store3(&out[i], one(i, Load3(in[i])));
#else
  for (int32_t i = 0; i < n; ++i) out[i] = SkinPoint(in[i], &skin[i], bones, count);
#endif
}

void SkinNormalsFromFaces(ModelData* m) {
  const int32_t positions = std::min<int32_t>(m->PositionCount, int32_t(m->SkinnedPositions.size()));
  if (int32_t(m->SkinnedNormals.size()) < positions) m->SkinnedNormals.resize(size_t(positions));
  Vec3* normals = m->SkinnedNormals.data();
  const Vec3* skinned = m->SkinnedPositions.data();
  for (int32_t i = 0; i < positions; ++i) normals[i] = Vec3{0, 0, 0};
  auto at = [&](int32_t p) { return p >= 0 && p < positions ? skinned[p] : Vec3{0, 0, 0}; };
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    ModelFace& face = m->Faces[size_t(f)];
    if (face.CornerCount < 3) continue;
    // A degenerate face's normal is (0, 0, 0) and adds nothing.
    const Vec3 n = FaceNormalCalc(at(face.Corners[0].Position), at(face.Corners[1].Position),
                                  at(face.Corners[2].Position));
    face.Normal = n;
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const int32_t p = face.Corners[c].Position;
      if (p < 0 || p >= positions) continue;
      normals[p].x += n.x;
      normals[p].y += n.y;
      normals[p].z += n.z;
    }
  }
  for (int32_t i = 0; i < positions; ++i) kMath.Vec3_Normalize(&normals[i]);
}

void SkinNormalsRotate(ModelData* m, const SkinBone* bones, int32_t count) {
  const int32_t positions = std::min<int32_t>(
      {m->PositionCount, int32_t(m->Normals.size()), int32_t(m->Skin.size())});
  if (int32_t(m->SkinnedNormals.size()) < positions) m->SkinnedNormals.resize(size_t(positions));
  count = std::min(count, kModelBoneMax);
  const Vec3* in = m->Normals.data();
  Vec3* out = m->SkinnedNormals.data();
  ModelSkin* skin = m->Skin.data();
#if defined(__SSE2__)
  BoneRows rows[kModelBoneMax];
  BoneRowsMake(bones, count, rows);
  auto one = [&](int32_t i, __m128 normal) {
    BonesClamp(&skin[i], count);
    return Turn(SplatOf(normal), rows[skin[i].Bone0]);
  };
  int32_t i = 0;
  for (const int32_t wide = in != out ? positions - 1 : 0; i < wide; ++i)
    _mm_storeu_ps(&out[i].x, one(i, _mm_loadu_ps(&in[i].x)));
  for (; i < positions; ++i) Store3(&out[i], one(i, Load3(in[i])));
#else
  Mat4 turns[kModelBoneMax];
  for (int32_t b = 0; b < count; ++b) {
    turns[b] = bones[b].pose;
    turns[b].m[3][0] = turns[b].m[3][1] = turns[b].m[3][2] = 0.0f;
  }
  for (int32_t i = 0; i < positions; ++i) {
    BonesClamp(&skin[i], count);
    kMath.Vec3_Transform(&out[i], in[i].x, in[i].y, in[i].z, turns[skin[i].Bone0]);
  }
#endif
}

int32_t OnVerticesRefresh(const ModelData& model, int32_t m, ModelVertex* out, int32_t capacity) {
  if (m < 0 || m >= int32_t(model.Materials.size())) return 0;
  const ModelMaterial& material = model.Materials[size_t(m)];
  const bool normals = model.NormalRecalc == 1;
  const bool scroll = material.UvScroll == 1;
  const float du = float(material.ScrollOffsetU), dv = float(material.ScrollOffsetV);
  int32_t k = 0;
  for (int32_t f = 0; f < model.FaceCount && k < capacity; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    if (face.Material != m || face.CornerCount < 3) continue;
    for (int32_t t = 0; t + 2 < CornersOf(face) && k < capacity; ++t) {
      const int32_t corners[3] = {0, t + 1, t + 2};
      for (int32_t c = 0; c < 3 && k < capacity; ++c, ++k) {
        const ModelCorner& corner = face.Corners[corners[c]];
        ModelVertex& v = out[k];
        const Vec3 p = EntryAt(model.SkinnedPositions, corner.Position);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        if (normals) {
          const Vec3 n = EntryAt(model.SkinnedNormals, corner.Position);
          v.nx = n.x;
          v.ny = n.y;
          v.nz = n.z;
        }
        if (scroll) {
          const ModelUv uv = EntryAt(model.Uvs, corner.Uv);
          v.u = uv.u + du;
          v.v = uv.v + dv;
        }
      }
    }
  }
  return k;
}

namespace {

// Vertex i := skinned position i, and with scroll uv i + the offsets, for
// the first n vertices.
int32_t SkinnedVerticesWrite(const std::vector<Vec3>& skinned, const std::vector<ModelUv>& uvs, int32_t n,
                             const ModelMaterial& material, ModelVertex* out) {
  const bool scroll = material.UvScroll == 1;
  const float du = float(material.ScrollOffsetU), dv = float(material.ScrollOffsetV);
  for (int32_t i = 0; i < n; ++i) {
    const Vec3& p = skinned[size_t(i)];
    out[i].x = p.x;
    out[i].y = p.y;
    out[i].z = p.z;
    if (scroll) {
      const ModelUv uv = EntryAt(uvs, i);
      out[i].u = uv.u + du;
      out[i].v = uv.v + dv;
    }
  }
  return n;
}

}  // namespace

int32_t IndexVerticesRefresh(const IndexArrays& a, const ModelMaterial& material, ModelVertex* out,
                             int32_t capacity) {
  const int32_t n = std::min({a.vertex_count, capacity, int32_t(a.skinned_positions.size())});
  return SkinnedVerticesWrite(a.skinned_positions, a.uvs, n, material, out);
}

int32_t GroupVerticesRefresh(const ModelSubMesh& sub, const ModelMaterial& material, ModelVertex* out,
                             int32_t capacity) {
  const int32_t n = std::min({sub.VertexCount, capacity, int32_t(sub.SkinnedPositions.size())});
  return SkinnedVerticesWrite(sub.SkinnedPositions, sub.Uvs, n, material, out);
}

void CpuBuffersUvScroll(CpuBuffers* buffers, const ModelData& model) {
  const int32_t materials = std::min<int32_t>(int32_t(buffers->materials.size()), int32_t(model.Materials.size()));
  for (int32_t m = 0; m < materials; ++m) {
    const ModelMaterial& material = model.Materials[size_t(m)];
    if (material.UvScroll != 1) continue;
    const float du = float(material.ScrollOffsetU), dv = float(material.ScrollOffsetV);
    for (CpuVertex& v : buffers->materials[size_t(m)]) {
      if (v.face < 0 || v.face >= model.FaceCount) continue;
      const ModelUv uv = EntryAt(model.Uvs, model.Faces[size_t(v.face)].Corners[v.corner].Uv);
      v.vertex.u = du + uv.u;
      v.vertex.v = dv + uv.v;
    }
  }
}

void SharedIndexArraysRefresh(SharedIndexTable* table, const ModelData& model) {
  const bool normals = model.NormalRecalc == 1;
  for (SharedIndexArrays& s : table->materials) {
    const size_t n = std::min(s.sources.size(), s.vertices.size());
    for (size_t i = 0; i < n; ++i) {
      const Vec3 p = EntryAt(model.SkinnedPositions, s.sources[i]);
      ModelVertex& v = s.vertices[i];
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      if (normals) {
        const Vec3 nn = EntryAt(model.SkinnedNormals, s.sources[i]);
        v.nx = nn.x;
        v.ny = nn.y;
        v.nz = nn.z;
      }
    }
  }
}

namespace {

template <typename F>
void BufferRewrite(SkinTargets* targets, int32_t m, F&& write) {
  if (!targets) return;
  int32_t capacity = 0;
  ModelVertex* vertices = targets->Lock(m, &capacity);
  if (!vertices) return;
  write(vertices, capacity);
  targets->Unlock(m);
}

void ShadowVolumeSkin(ModelData* m, const SkinBone* bones, int32_t count) {
  ModelShadowVolume& volume = m->ShadowVolume;
  if (volume.Built != 1) return;
  const int32_t n = std::min(volume.VertexCount, int32_t(volume.Vertices.size()));
  if (int32_t(volume.SkinnedPositions.size()) < n) volume.SkinnedPositions.resize(size_t(n));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t source = volume.Vertices[size_t(k)].Source;
    if (source < 0 || size_t(source) >= m->Skin.size()) continue;
    volume.SkinnedPositions[size_t(k)] =
        SkinPoint(volume.Vertices[size_t(k)].Position, &m->Skin[size_t(source)], bones, count);
  }
}

}  // namespace

void ModelArraysSkin(ModelData* m, const SkinBone* bones, int32_t count, ModelDrawData*, SkinTargets*) {
  const int32_t n = std::min<int32_t>({m->PositionCount, int32_t(m->Positions.size()), int32_t(m->Skin.size())});
  if (n <= 0) return;
  if (int32_t(m->SkinnedPositions.size()) < n) m->SkinnedPositions.resize(size_t(n));
  SkinPoints(m->Positions.data(), m->Skin.data(), m->SkinnedPositions.data(), n, bones, count, true);
  if (m->NormalRecalc != 1) return;
  if (m->SkinNormalMode == 0) SkinNormalsFromFaces(m);
  if (m->SkinNormalMode == 1) SkinNormalsRotate(m, bones, count);
}

void CpuSkin(ModelData* m, const SkinBone* bones, int32_t count, ModelDrawData* data, SkinTargets* targets) {
  ModelArraysSkin(m, bones, count, data, targets);
  if (!data || !data->cpu) return;
  CpuBuffersPosUpdate(data->cpu.get(), *m);
  CpuBuffersNormalUpdate(data->cpu.get(), *m);
  CpuBuffersUvScroll(data->cpu.get(), *m);
}

void OnSkin(ModelData* m, const SkinBone* bones, int32_t count, ModelDrawData* data, SkinTargets* targets) {
  ModelArraysSkin(m, bones, count, data, targets);
  const int32_t materials = MaterialTableCount(*m);
  for (int32_t i = 0; i < materials; ++i) {
    BufferRewrite(targets, i, [&](ModelVertex* v, int32_t n) { OnVerticesRefresh(*m, i, v, n); });
  }
}

void IndexSkin(ModelData* m, const SkinBone* bones, int32_t count, ModelDrawData* data, SkinTargets* targets) {
  if (!data || !data->index) return;
  const int32_t materials = MaterialTableCount(*m);
  for (int32_t i = 0; i < materials && i < int32_t(data->index->materials.size()); ++i) {
    IndexArrays& a = data->index->materials[size_t(i)];
    const int32_t n = std::min<int32_t>({a.vertex_count, int32_t(a.positions.size()), int32_t(a.skin.size())});
    if (int32_t(a.skinned_positions.size()) < n) a.skinned_positions.resize(size_t(n));
    SkinPoints(a.positions.data(), a.skin.data(), a.skinned_positions.data(), n, bones, count, false);
    BufferRewrite(targets, i, [&](ModelVertex* v, int32_t cap) {
      IndexVerticesRefresh(a, m->Materials[size_t(i)], v, cap);
    });
  }
}

void GroupSkin(ModelData* m, const SkinBone* bones, int32_t count, ModelDrawData*, SkinTargets* targets) {
  const int32_t materials = MaterialTableCount(*m);
  for (int32_t i = 0; i < materials; ++i) {
    ModelSubMesh& sub = m->Materials[size_t(i)].SubMesh;
    const int32_t n = std::min<int32_t>({sub.VertexCount, int32_t(sub.Positions.size()), int32_t(sub.Skin.size())});
    if (n <= 0) continue;
    if (int32_t(sub.SkinnedPositions.size()) < n) sub.SkinnedPositions.resize(size_t(n));
    SkinPoints(sub.Positions.data(), sub.Skin.data(), sub.SkinnedPositions.data(), n, bones, count, false);
    BufferRewrite(targets, i, [&](ModelVertex* v, int32_t cap) {
      GroupVerticesRefresh(sub, m->Materials[size_t(i)], v, cap);
    });
  }
}

void IndexUpSkin(ModelData* m, const SkinBone* bones, int32_t count, ModelDrawData* data, SkinTargets* targets) {
  // The unique vertices remember their positions, so they follow the
  // skinned model arrays like the CPU vertices do.
  ModelArraysSkin(m, bones, count, data, targets);
  if (data && data->shared) SharedIndexArraysRefresh(data->shared.get(), *m);
}

bool ModelSkinRun(ModelData* m, const SkinBone* bones, int32_t count, SkinStep step, ModelDrawData* data,
                  SkinTargets* targets) {
  if (!m || !m->Animated || count < 1) return false;
  if (step) step(m, bones, count, data, targets);
  // The outline of the models' immediate pass is drawn from the skinned
  // model arrays, which the types drawn from vertices of their own (INDEX,
  // GROUP, the bone effect's HLSL) leave as they are.
  const bool arrays_skinned = step == ModelArraysSkin || step == CpuSkin || step == OnSkin || step == IndexUpSkin;
  if (m->ImmediateDraw == 1 && !arrays_skinned) ModelArraysSkin(m, bones, count, data, targets);
  ShadowVolumeSkin(m, bones, count);
  return true;
}

}  // namespace KXL
