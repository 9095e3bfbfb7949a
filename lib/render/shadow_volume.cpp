/*
 * Builds each volume-casting object's stencil shadow volume on the processor. First, one caster's
 * fan triangles are gathered into triangles_. The corners come from the prepared mesh, the INDEX
 * records or the model faces, while a frame-wide vertex budget allows. Next, the edges of
 * triangles that face the light are collected. Then, with an open-addressing hash, each edge is
 * cancelled against its reverse. Each surviving edge is extruded away from the light into two
 * triangles in the object's entry. Build must run before the query methods. The scratch vectors
 * are shared by every caster and are overwritten for each one.
 */
#include "render/shadow_volume.h"

#include <algorithm>
#include <cstring>

#include "render/shadow_geometry.h"

namespace KXL {
namespace {

const MathApi kMath{};

// Caps a face's corner count at kModelCornerMax, so fans never read past the corner array.
int32_t CornersOf(int32_t corner_count) { return std::min<int32_t>(corner_count, kModelCornerMax); }

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Points are the same when their bits are: only then do two quads lie
// exactly on each other.
bool SamePoint(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

size_t PointHash(const Vec3& p) {
  uint32_t bits[3];
  std::memcpy(bits, &p, sizeof bits);
  // Each of the point's three 32-bit words is mixed in by an xor and a multiply, then the high
  // bits are folded down.
  uint32_t h = 2166136261u;
  for (uint32_t b : bits) h = (h ^ b) * 16777619u;
  return h ^ (h >> 15);
}

// Collects the corners of one caster's fan triangles while the frame's
// running vertex count allows.
class CornerSink {
 public:
  // Clears the shared corner vector, so each caster starts empty while start_ still carries the
  // frame's earlier total.
  CornerSink(std::vector<Vec3>* corners, int32_t start) : corners_(corners), start_(start) { corners_->clear(); }

  // Room for one more face: the running count plus 6 stays below the limit.
  bool FaceFits() {
    // The result is sticky: after one face fails, every later call fails too. The check is made
    // before a face's corners are added. Example: with start 64990 and 3 corners held, 64990 + 3 +
    // 6 = 64999 < 65000 fits, but one more corner does not.
    fits_ = fits_ && start_ + int32_t(corners_->size()) + 6 < kShadowVolumeVertexLimit;
    return fits_;
  }
  void Add(const Vec3& p) { corners_->push_back(p); }
  bool Fits() const { return fits_; }

 private:
  std::vector<Vec3>* corners_;
  int32_t start_;
  bool fits_ = true;
};

// A model face or prepared-mesh face: the fan triangles (0, j + 1, j + 2) of
// its corners, each corner's point from `point`.
template <typename Point>
bool FanAdd(const ModelFace& face, CornerSink* sink, Point point) {
  // The budget is checked once per face, before any of its corners are added.
  if (!sink->FaceFits()) return false;
  const int32_t n = CornersOf(face.CornerCount);
  for (int32_t j = 0; j + 2 < n; ++j) {
    sink->Add(point(face.Corners[0].Position));
    sink->Add(point(face.Corners[j + 1].Position));
    sink->Add(point(face.Corners[j + 2].Position));
  }
  return true;
}

bool ModelFacesGather(const ModelData& model, CornerSink* sink) {
  // Clamps the stated face count to 0..Faces.size().
  const int32_t faces = std::max(0, std::min(model.FaceCount, int32_t(model.Faces.size())));
  for (int32_t f = 0; f < faces; ++f) {
    const bool fits = FanAdd(model.Faces[size_t(f)], sink, [&model](int32_t p) {
      if (!model.Animated) return EntryAt(model.Positions, p);
      const Vec3 s = EntryAt(model.SkinnedPositions, p);
      const Vec3 n = EntryAt(model.SkinnedNormals, p);
      // Moves each skinned position inward by kShadowVolumeInset along its skinned normal.
      // Example: normal (0, 1, 0) and y 2 give y 1.99.
      return Vec3{s.x - kShadowVolumeInset * n.x, s.y - kShadowVolumeInset * n.y, s.z - kShadowVolumeInset * n.z};
    });
    // One face over the budget fails the whole caster, and Gather then discards what was
    // collected.
    if (!fits) return false;
  }
  return true;
}

bool PreparedMeshGather(const ModelData& model, CornerSink* sink) {
  const ModelShadowVolume& volume = model.ShadowVolume;
  const int32_t faces = std::max(0, std::min(volume.FaceCount, int32_t(volume.Faces.size())));
  for (int32_t f = 0; f < faces; ++f) {
    const bool fits = FanAdd(volume.Faces[size_t(f)], sink, [&](int32_t k) {
      // The prepared mesh stores rest vertices as records, but its skinned positions as bare
      // points.
      return model.Animated ? EntryAt(volume.SkinnedPositions, k) : EntryAt(volume.Vertices, k).Position;
    });
    if (!fits) return false;
  }
  return true;
}

bool IndexRecordsGather(const ModelData& model, const IndexArraysTable& table, CornerSink* sink) {
  // Only materials present both in the model's count and in the table are read.
  const int32_t materials = std::min<int32_t>(model.MaterialCount, int32_t(table.materials.size()));
  for (int32_t m = 0; m < materials; ++m) {
    const IndexArrays& a = table.materials[size_t(m)];
    // Each material's faces index that material's own point array, not a shared one.
    const std::vector<Vec3>& points = model.Animated ? a.skinned_positions : a.positions;
    const int32_t faces = std::max(0, std::min(a.face_count, int32_t(a.faces.size())));
    for (int32_t f = 0; f < faces; ++f) {
      const IndexFace& face = a.faces[size_t(f)];
      // Same per-face budget check as FanAdd, made before the face's corners are added.
      if (!sink->FaceFits()) return false;
      const int32_t n = CornersOf(face.corner_count);
      for (int32_t j = 0; j + 2 < n; ++j) {
        sink->Add(EntryAt(points, face.vertices[0]));
        sink->Add(EntryAt(points, face.vertices[j + 1]));
        sink->Add(EntryAt(points, face.vertices[j + 2]));
      }
    }
  }
  return true;
}

}  // namespace

void ShadowVolumeTable::Build(ShadowScene* scene, const Vec3& light) {
  // The frame's running total starts over, so every Build gets the full vertex budget.
  gathered_ = 0;
  const int32_t objects = std::min(scene->ObjectCount(), kShadowVolumeObjects);
  // All 256 entries are reset, so an object that no longer casts keeps no volume from an earlier
  // frame.
  for (Entry& e : entries_) {
    e.count = 0;
    e.over_limit = false;
    e.prepared_missing = false;
    e.type_casts_nothing = false;
  }
  for (int32_t id = 0; id < objects; ++id) {
    ShadowObject object;
    // Ids that do not exist, and hidden objects, are skipped with count 0 and no flags.
    if (!scene->Object(id, &object) || !object.visible) continue;
    const ModelData* model = scene->Model(object.model_id);
    // Skipped models set no flag, so none of them is logged.
    if (!model || !scene->CompanionExists(object.model_id) || model->ShadowKind != SHADOW_KIND::VOLUME) continue;
    const int32_t type = model->VbType;
    const bool faces_type = type == VB_TYPE::OFF || type == VB_TYPE::ON;
    Entry& entry = entries_[id];
    // A draw type other than OFF, ON or INDEX is flagged and casts nothing.
    if (!faces_type && type != VB_TYPE::INDEX) {
      entry.type_casts_nothing = true;
      continue;
    }
    const IndexArraysTable* index = type == VB_TYPE::INDEX ? scene->IndexArrays(object.model_id) : nullptr;
    // An INDEX model without built records casts only when a usable prepared mesh stands in for
    // them.
    if (!faces_type && !index && !PreparedVolumeUsed(*model)) continue;
    // Set before gathering, so the flag is recorded even when the caster then runs over the
    // budget.
    entry.prepared_missing = PreparedVolumeMissing(*model);
    if (!Gather(*model, index)) {
      entry.over_limit = true;
      continue;
    }
    // Only casters that fit add to the total that later casters' budget checks start from.
    gathered_ += int32_t(triangles_.size());
    Mat4 inverse;
    kMath.Mat_Inverse(&inverse, object.world);
    Vec3 local;
    // The light's world position is moved into the object's model space, so the face tests and the
    // extrusion work on the untransformed corners.
    kMath.Vec3_Transform(&local, light.x, light.y, light.z, inverse);
    Extrude(&entry, local);
  }
}

bool ShadowVolumeTable::Gather(const ModelData& model, const IndexArraysTable* index) {
  // The sink starts from the frame's running total, so this caster's faces count against the
  // vertices gathered before it.
  CornerSink sink(&triangles_, gathered_);
  bool fits;
  // A usable prepared mesh wins over both the INDEX records and the model faces.
  if (PreparedVolumeUsed(model)) {
    fits = PreparedMeshGather(model, &sink);
  } else if (index) {
    fits = IndexRecordsGather(model, *index, &sink);
  } else {
    fits = ModelFacesGather(model, &sink);
  }
  // Emptied on failure, so no partial caster is ever extruded.
  if (!fits) triangles_.clear();
  return fits;
}

void ShadowVolumeTable::Extrude(Entry* entry, const Vec3& light) {
  LitEdgesCollect(light);
  PairsCancel();
  size_t kept = 0;
  // Each kept edge becomes one quad of two triangles, that is six vertices.
  for (const VolumeEdge& edge : edges_) kept += edge.kept;
  // The array only grows; count, not size, tells how many vertices are valid.
  if (entry->vertices.size() < kept * 6) entry->vertices.resize(kept * 6);
  // The extrusion is along the light's position vector, not per vertex from the light. Each far
  // point is the near point minus ten times L.
  const Vec3 reach{light.x * kShadowVolumeReach, light.y * kShadowVolumeReach, light.z * kShadowVolumeReach};
  Vec3* out = entry->vertices.data();
  for (const VolumeEdge& edge : edges_) {
    if (!edge.kept) continue;
    // Output order per edge: (a, b, a_far), then (b, b_far, a_far).
    const Vec3 a_far = Sub(edge.a, reach), b_far = Sub(edge.b, reach);
    *out++ = edge.a;
    *out++ = edge.b;
    *out++ = a_far;
    *out++ = edge.b;
    *out++ = b_far;
    *out++ = a_far;
  }
  entry->count = int32_t(kept * 6);
}

void ShadowVolumeTable::LitEdgesCollect(const Vec3& light) {
  edges_.clear();
  const size_t triangles = triangles_.size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    const Vec3& a = triangles_[3 * t];
    const Vec3& b = triangles_[3 * t + 1];
    const Vec3& c = triangles_[3 * t + 2];
    const Vec3 ca = Sub(c, a), ba = Sub(b, a);
    // The cross product (c - a) x (b - a). Example: a (0, 0, 0), b (1, 0, 0) and c (0, 0, 1) give
    // f (0, 1, 0). A light at (0, 5, 0) then gives a dot product of 5, so the triangle's edges are
    // taken.
    const Vec3 f{ca.y * ba.z - ca.z * ba.y, ca.z * ba.x - ca.x * ba.z, ca.x * ba.y - ca.y * ba.x};
    // A zero product also counts as lit, so degenerate triangles contribute their edges.
    if (f.x * light.x + f.y * light.y + f.z * light.z >= 0.0f) {
      edges_.push_back(VolumeEdge{a, b, true});
      edges_.push_back(VolumeEdge{b, c, true});
      edges_.push_back(VolumeEdge{c, a, true});
    }
  }
}

void ShadowVolumeTable::PairsCancel() {
  // An open-addressing table of edge numbers + 1, at most half full, keyed
  // by a hash that is the same for an edge and its reverse.
  size_t size = 16;
  while (size < edges_.size() * 2) size *= 2;
  // The table reaches at least twice the edge count, with 16 at the least; as a power of two, the
  // mask can wrap the probes.
  if (slots_.size() < size) slots_.resize(size);
  // Only the first size slots are cleared, since slots beyond the mask are never probed.
  std::fill(slots_.begin(), slots_.begin() + std::ptrdiff_t(size), 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < edges_.size(); ++i) {
    VolumeEdge& edge = edges_[i];
    // The sum of the two point hashes is the same for (a, b) and (b, a), so an edge and its
    // reverse start probing at the same slot.
    for (size_t slot = (PointHash(edge.a) + PointHash(edge.b)) & mask;; slot = (slot + 1) & mask) {
      // An empty slot ends the probe: no partner was found, and the edge stays kept for a later
      // reverse to cancel.
      if (slots_[slot] == 0) {
        slots_[slot] = int32_t(i) + 1;
        break;
      }
      VolumeEdge& other = edges_[size_t(slots_[slot]) - 1];
      // An already-cancelled edge, or one running the same way, does not match, and the probe
      // moves on. Two edges in the same direction therefore both stay kept.
      if (other.kept && SamePoint(other.a, edge.b) && SamePoint(other.b, edge.a)) {
        other.kept = false;
        edge.kept = false;
        break;
      }
    }
  }
}

const Vec3* ShadowVolumeTable::Vertices(int32_t id) const {
  // Ids outside 0..255 get null, and Count gives them 0.
  return id >= 0 && id < kShadowVolumeObjects ? entries_[id].vertices.data() : nullptr;
}

int32_t ShadowVolumeTable::Count(int32_t id) const {
  return id >= 0 && id < kShadowVolumeObjects ? entries_[id].count : 0;
}

bool ShadowVolumeTable::OverLimit(int32_t id) const {
  return id >= 0 && id < kShadowVolumeObjects && entries_[id].over_limit;
}

bool ShadowVolumeTable::PreparedMissing(int32_t id) const {
  return id >= 0 && id < kShadowVolumeObjects && entries_[id].prepared_missing;
}

bool ShadowVolumeTable::TypeCastsNothing(int32_t id) const {
  return id >= 0 && id < kShadowVolumeObjects && entries_[id].type_casts_nothing;
}

size_t ShadowVolumeTable::BytesHeld() const {
  // Counts capacity rather than size, so the figure covers memory reserved but not in use.
  size_t bytes = triangles_.capacity() * sizeof(Vec3) + edges_.capacity() * sizeof(VolumeEdge) +
                 slots_.capacity() * sizeof(int32_t);
  for (const Entry& e : entries_) bytes += e.vertices.capacity() * sizeof(Vec3);
  return bytes;
}

}  // namespace KXL
