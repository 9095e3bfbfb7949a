#include "render/model_skin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "models/model_mesh.h"
#include "render/shadow_geometry.h"

namespace KXL {
namespace {

const MathApi kMath{};

// A bone's pose with its bind position folded into the translation row:
// (p - bind) x pose = p x pose + (translation - bind x pose). The one-point
// rule and the batch both transform by this matrix, so they round alike.
Mat4 BoneFold(const SkinBone& bone) {
  Mat4 m = bone.pose;
  const Vec3& c = bone.bind;
  for (int a = 0; a < 3; ++a) {
    m.m[3][a] = bone.pose.m[3][a] - ((c.x * bone.pose.m[0][a] + c.y * bone.pose.m[1][a]) + c.z * bone.pose.m[2][a]);
  }
  return m;
}

Vec3 BoneMove(const Vec3& p, const SkinBone& bone) {
  Vec3 out;
  kMath.Vec3_Transform(&out, p.x, p.y, p.z, BoneFold(bone));
  return out;
}

// Never taken for a sound model: the branches cost nothing there.
void BonesClamp(ModelSkin* skin, int32_t count) {
  if (skin->Bone0 >= count) skin->Bone0 = 0;
  if (skin->Bone1 >= count) skin->Bone1 = 0;
}

int32_t CornersOf(const ModelFace& face) {
  return face.CornerCount < kModelCornerMax ? face.CornerCount : kModelCornerMax;
}

// What one skinning pass reads and writes: positions, normals (turned as
// normal mode 1 turns them), or both in one sweep over the skin entries.
struct SkinJob {
  const Vec3* points_in = nullptr;
  Vec3* points_out = nullptr;
  const Vec3* normals_in = nullptr;
  Vec3* normals_out = nullptr;
  ModelSkin* skin = nullptr;
};

#if defined(__SSE2__)
// A bone's folded matrix as vectors.
struct alignas(16) BoneRows {
  __m128 r0, r1, r2, t;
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

// p x folded matrix, summed in Vec3_Transform's order.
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

// What the blend needs of the weights in its lanes: 1 - w, and a mask of
// where w is above 0.
struct Weights {
  __m128 k, above_0;
};
inline Weights WeightsOf(__m128 w) {
  return Weights{_mm_sub_ps(_mm_set1_ps(1.0f), w), _mm_cmpgt_ps(w, _mm_setzero_ps())};
}

// The one-point rule's blend, with no branch and no pick of either end:
// P0 + (P1 - P0) x (1 - w), P0 taken as 0 where w is not above 0.
inline __m128 Blend(__m128 p0, __m128 p1, const Weights& w) {
  const __m128 q0 = _mm_and_ps(p0, w.above_0);
  return _mm_add_ps(q0, _mm_mul_ps(_mm_sub_ps(p1, q0), w.k));
}

// 16 bytes from v: the fourth lane is the next entry's x.
inline __m128 LoadWide(const Vec3& v) { return _mm_loadu_ps(&v.x); }
// 16 bytes to out: the fourth lane lands on the next entry's x, which the
// next step writes again.
inline void StoreWide(Vec3* out, __m128 v) { _mm_storeu_ps(&out->x, v); }

inline __m128 Load3(const Vec3& v) {
  const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&v.x)));
  return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

inline void Store3(Vec3* out, __m128 v) {
  _mm_store_sd(reinterpret_cast<double*>(&out->x), _mm_castps_pd(v));
  _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}

// Four entries as columns: their x in one vector, their y, their z.
struct Columns {
  __m128 x, y, z;
};

// Four packed entries (48 bytes, nothing past them) as columns.
inline Columns ColumnsLoad(const Vec3* v) {
  const float* f = &v->x;
  const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
  const __m128 x2y2z2x3 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128 y0z0y1z1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
  const __m128 y2z2y3z3 = _mm_shuffle_ps(x2y2z2x3, c, _MM_SHUFFLE(3, 2, 2, 1));
  return Columns{_mm_shuffle_ps(a, x2y2z2x3, _MM_SHUFFLE(3, 0, 3, 0)),
                 _mm_shuffle_ps(y0z0y1z1, y2z2y3z3, _MM_SHUFFLE(2, 0, 2, 0)),
                 _mm_shuffle_ps(y0z0y1z1, y2z2y3z3, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Columns back to four packed entries, nothing past them written.
inline void ColumnsStore(Vec3* v, const Columns& c) {
  float* f = &v->x;
  const __m128 x0y0x1y1 = _mm_unpacklo_ps(c.x, c.y);
  const __m128 x2y2x3y3 = _mm_unpackhi_ps(c.x, c.y);
  const __m128 z0z0x1x1 = _mm_shuffle_ps(c.z, x0y0x1y1, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 y1y1z1z1 = _mm_shuffle_ps(x0y0x1y1, c.z, _MM_SHUFFLE(1, 1, 3, 3));
  const __m128 z2z3x3y3 = _mm_shuffle_ps(c.z, x2y2x3y3, _MM_SHUFFLE(3, 2, 3, 2));
  _mm_storeu_ps(f, _mm_shuffle_ps(x0y0x1y1, z0z0x1x1, _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(f + 4, _mm_shuffle_ps(y1y1z1z1, x2y2x3y3, _MM_SHUFFLE(1, 0, 2, 0)));
  _mm_storeu_ps(f + 8, _mm_shuffle_ps(z2z3x3y3, z2z3x3y3, _MM_SHUFFLE(1, 3, 2, 0)));
}

// A bone's folded matrix with each element splatted, [row][axis].
struct BoneSplats {
  __m128 m[4][3];
};

void BoneSplatsMake(const BoneRows& b, BoneSplats* out) {
  const __m128 rows[4] = {b.r0, b.r1, b.r2, b.t};
  for (int r = 0; r < 4; ++r) {
    out->m[r][0] = _mm_shuffle_ps(rows[r], rows[r], _MM_SHUFFLE(0, 0, 0, 0));
    out->m[r][1] = _mm_shuffle_ps(rows[r], rows[r], _MM_SHUFFLE(1, 1, 1, 1));
    out->m[r][2] = _mm_shuffle_ps(rows[r], rows[r], _MM_SHUFFLE(2, 2, 2, 2));
  }
}

// Axis a of four points moved by one bone, each lane summed as Transform
// sums it.
inline __m128 ColumnTransform(const Columns& p, const BoneSplats& b, int a) {
  __m128 r = _mm_add_ps(_mm_mul_ps(p.x, b.m[0][a]), _mm_mul_ps(p.y, b.m[1][a]));
  r = _mm_add_ps(r, _mm_mul_ps(p.z, b.m[2][a]));
  return _mm_add_ps(r, b.m[3][a]);
}

// Axis a of four normals turned as Turn turns them.
inline __m128 ColumnTurn(const Columns& v, const BoneSplats& b, int a) {
  const __m128 r = _mm_add_ps(_mm_mul_ps(v.x, b.m[0][a]), _mm_mul_ps(v.y, b.m[1][a]));
  return _mm_add_ps(r, _mm_mul_ps(v.z, b.m[2][a]));
}

// Both bone indices of an entry in one load.
inline uint16_t BonePair(const ModelSkin& s) {
  static_assert(offsetof(ModelSkin, Bone1) == offsetof(ModelSkin, Bone0) + 1, "the bones lie side by side");
  uint16_t pair;
  std::memcpy(&pair, &s.Bone0, sizeof pair);
  return pair;
}

// Entries i to i + 3 share both bones, and both are bones of the pass, so
// none of them needs its bones clamped.
inline bool FourShareBones(const ModelSkin* s, int32_t count) {
  const uint16_t pair = BonePair(s[0]);
  return pair == BonePair(s[3]) && pair == BonePair(s[1]) && pair == BonePair(s[2]) && s[0].Bone0 < count &&
         s[0].Bone1 < count;
}

void BoneRowsMake(const SkinBone* bones, int32_t count, BoneRows* rows) {
  for (int32_t b = 0; b < count; ++b) {
    const Mat4 m = BoneFold(bones[b]);
    rows[b] = BoneRows{Row(m.m[0]), Row(m.m[1]), Row(m.m[2]), Row(m.m[3])};
  }
}

// The pointers of a job as locals: the skin entries' byte stores could
// otherwise alias them.
struct SweepArrays {
  explicit SweepArrays(const SkinJob& job)
      : points_in(job.points_in),
        points_out(job.points_out),
        normals_in(job.normals_in),
        normals_out(job.normals_out),
        skin(job.skin) {}
  const Vec3* const points_in;
  Vec3* const points_out;
  const Vec3* const normals_in;
  Vec3* const normals_out;
  ModelSkin* const skin;
};

// Entries from i on, each alone (its point splatted against its bones'
// rows), up to `end` or to the first entry that starts four sharing their
// bones. Returns where it stopped.
template <bool kPoints, bool kNormals>
int32_t LoneRun(const SkinJob& job, int32_t i, int32_t end, const BoneRows* rows, int32_t count) {
  const SweepArrays a(job);
  auto one = [&](int32_t e, auto load, auto store) {
    ModelSkin& s = a.skin[e];
    BonesClamp(&s, count);
    if (kPoints) {
      const Splat p = SplatOf(load(a.points_in[e]));
      store(&a.points_out[e],
            Blend(Transform(p, rows[s.Bone0]), Transform(p, rows[s.Bone1]), WeightsOf(_mm_set1_ps(s.Weight))));
    }
    if (kNormals) store(&a.normals_out[e], Turn(SplatOf(load(a.normals_in[e])), rows[s.Bone0]));
  };
  const int32_t last_four = end - 4;
  // The wide loads and stores reach one entry further: not for the last
  // entry, and not when a result would overwrite an input still to come.
  const bool wide = (!kPoints || a.points_in != a.points_out) && (!kNormals || a.normals_in != a.normals_out);
  if (wide) {
    for (; i < end - 1; ++i) {
      if (i <= last_four && FourShareBones(&a.skin[i], count)) return i;
      one(i, LoadWide, StoreWide);
    }
  }
  for (; i < end; ++i) {
    if (i <= last_four && FourShareBones(&a.skin[i], count)) return i;
    one(i, Load3, Store3);
  }
  return end;
}

// Entries from i on, four at a time, while four share the bones of entry i
// (which starts four that do), as columns with those bones' elements
// splatted once for the run. Returns where it stopped. Columns read their
// four entries whole before writing them, so they also work in place.
template <bool kPoints, bool kNormals>
int32_t SharedRun(const SkinJob& job, int32_t i, int32_t end, const BoneRows* rows) {
  const SweepArrays a(job);
  const uint16_t pair = BonePair(a.skin[i]);
  BoneSplats b0, b1;
  BoneSplatsMake(rows[a.skin[i].Bone0], &b0);
  if (kPoints) BoneSplatsMake(rows[a.skin[i].Bone1], &b1);
  for (; i + 4 <= end; i += 4) {
    const ModelSkin* s = &a.skin[i];
    if (BonePair(s[0]) != pair || BonePair(s[1]) != pair || BonePair(s[2]) != pair || BonePair(s[3]) != pair) break;
    if (kPoints) {
      const Columns p = ColumnsLoad(&a.points_in[i]);
      const Weights w = WeightsOf(_mm_setr_ps(s[0].Weight, s[1].Weight, s[2].Weight, s[3].Weight));
      Columns out;
      out.x = Blend(ColumnTransform(p, b0, 0), ColumnTransform(p, b1, 0), w);
      out.y = Blend(ColumnTransform(p, b0, 1), ColumnTransform(p, b1, 1), w);
      out.z = Blend(ColumnTransform(p, b0, 2), ColumnTransform(p, b1, 2), w);
      ColumnsStore(&a.points_out[i], out);
    }
    if (kNormals) {
      const Columns n = ColumnsLoad(&a.normals_in[i]);
      ColumnsStore(&a.normals_out[i], Columns{ColumnTurn(n, b0, 0), ColumnTurn(n, b0, 1), ColumnTurn(n, b0, 2)});
    }
  }
  return i;
}

// Entries [begin, end) of the job, with no branch on a weight. Four entries
// in a row that share both bones, as a limb's vertices do, go through as
// columns: the same arithmetic lane by lane, fewer shuffles and no idle
// lane. Any other entry goes alone.
template <bool kPoints, bool kNormals>
void SkinRange(const SkinJob& job, int32_t begin, int32_t end, const BoneRows* rows, int32_t count) {
  int32_t i = begin;
  while (i < end) {
    i = LoneRun<kPoints, kNormals>(job, i, end, rows, count);
    if (i < end) i = SharedRun<kPoints, kNormals>(job, i, end, rows);
  }
}
#endif

// The bones of one skinning pass, made ready once for all its ranges.
class BoneSet {
 public:
  BoneSet(const SkinBone* bones, int32_t count) : count_(std::min(count, kModelBoneMax)) {
#if defined(__SSE2__)
    BoneRowsMake(bones, count_, rows_);
#else
    bones_ = bones;
#endif
  }
  template <bool kPoints, bool kNormals>
  void Run(const SkinJob& job, int32_t begin, int32_t end) const {
#if defined(__SSE2__)
    SkinRange<kPoints, kNormals>(job, begin, end, rows_, count_);
#else
    for (int32_t i = begin; i < end; ++i) {
      ModelSkin& s = job.skin[i];
      if (kPoints) job.points_out[i] = SkinPoint(job.points_in[i], &s, bones_, count_);
      if (kNormals) {
        BonesClamp(&s, count_);
        Mat4 turn = bones_[s.Bone0].pose;
        turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
        const Vec3 n = job.normals_in[i];
        kMath.Vec3_Transform(&job.normals_out[i], n.x, n.y, n.z, turn);
      }
    }
#endif
  }

 private:
  int32_t count_;
#if defined(__SSE2__)
  BoneRows rows_[kModelBoneMax];
#else
  const SkinBone* bones_;
#endif
};

// Normal mode 1's normals: as many as have a normal and a skin entry.
int32_t TurnedNormalsSize(ModelData* m) {
  const int32_t n = std::min<int32_t>({m->PositionCount, int32_t(m->Normals.size()), int32_t(m->Skin.size())});
  if (int32_t(m->SkinnedNormals.size()) < n) m->SkinnedNormals.resize(size_t(n));
  return n;
}

}  // namespace

Vec3 SkinPoint(Vec3 p, ModelSkin* skin, const SkinBone* bones, int32_t count) {
  BonesClamp(skin, count);
  const float w = skin->Weight;
  // P0 as 0 where the weight is not above 0: then a weight of 0 gives P1
  // itself, where P0 + (P1 - P0) could round away from it.
  const Vec3 p0 = w > 0.0f ? BoneMove(p, bones[skin->Bone0]) : Vec3{0.0f, 0.0f, 0.0f};
  const Vec3 p1 = BoneMove(p, bones[skin->Bone1]);
  const float k = 1.0f - w;
  return Vec3{p0.x + (p1.x - p0.x) * k, p0.y + (p1.y - p0.y) * k, p0.z + (p1.z - p0.z) * k};
}

void SkinPoints(const Vec3* in, ModelSkin* skin, Vec3* out, int32_t n, const SkinBone* bones, int32_t count) {
  SkinJob job;
  job.points_in = in;
  job.points_out = out;
  job.skin = skin;
  BoneSet(bones, count).Run<true, false>(job, 0, n);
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
  const int32_t n = TurnedNormalsSize(m);
  SkinJob job;
  job.normals_in = m->Normals.data();
  job.normals_out = m->SkinnedNormals.data();
  job.skin = m->Skin.data();
  BoneSet(bones, count).Run<false, true>(job, 0, n);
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
  const BoneSet set(bones, count);
  SkinJob job;
  job.points_in = m->Positions.data();
  job.points_out = m->SkinnedPositions.data();
  job.skin = m->Skin.data();
  if (m->NormalRecalc != 1 || m->SkinNormalMode != 1) {
    set.Run<true, false>(job, 0, n);
    if (m->NormalRecalc == 1 && m->SkinNormalMode == 0) SkinNormalsFromFaces(m);
    return;
  }
  // Normal mode 1 turns each normal by its first bone: in the same sweep as
  // the positions, so that the skin entries are read once.
  const int32_t normals = TurnedNormalsSize(m);
  job.normals_in = m->Normals.data();
  job.normals_out = m->SkinnedNormals.data();
  const int32_t both = std::min(n, normals);
  set.Run<true, true>(job, 0, both);
  set.Run<true, false>(job, both, n);
  set.Run<false, true>(job, both, normals);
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
    SkinPoints(a.positions.data(), a.skin.data(), a.skinned_positions.data(), n, bones, count);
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
    SkinPoints(sub.Positions.data(), sub.Skin.data(), sub.SkinnedPositions.data(), n, bones, count);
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

bool SkinStepFillsModelArrays(SkinStep step) {
  return step == ModelArraysSkin || step == CpuSkin || step == OnSkin || step == IndexUpSkin;
}

bool ModelSkinRun(ModelData* m, const SkinBone* bones, int32_t count, SkinStep step, ModelDrawData* data,
                  SkinTargets* targets) {
  if (!m || !m->Animated || count < 1) return false;
  if (step) step(m, bones, count, data, targets);
  // The planar shadow flattens the skinned model arrays, and the outline of
  // the models' immediate pass is drawn from them; the types that skin only
  // vertices of their own (INDEX, GROUP, the bone effect's HLSL) leave them
  // as they were.
  const bool arrays_read = ShadowKindPlanar(m->ShadowKind) || m->ImmediateDraw == 1;
  if (arrays_read && !SkinStepFillsModelArrays(step)) ModelArraysSkin(m, bones, count, data, nullptr);
  ShadowVolumeSkin(m, bones, count);
  return true;
}

}  // namespace KXL
