// Stencil shadow volumes, built on the processor each frame: for every
// visible object whose model casts a volume (ShadowKind 3), the edges of the
// model's triangles whose face normal (C - A) x (B - A) lies along the light
// (dot product >= 0 with the light's position in the object's model space)
// are pulled away from the light into quads. An edge that two such
// triangles share, running one way in the first and the other way in the
// second, would give two quads on the same four points with opposite
// winding, whose stencil counts cancel pixel for pixel: neither is made, so
// only the silhouette's quads are drawn, which saves the fill of all the
// others.
//
// Platform-free: the scene is reached through `ShadowScene`; drawing the
// volumes into the stencil buffer is lib/render/shadows.
//
// Ownership and allocation: the table owns one vertex array per object id,
// sized by that object's own volume and kept from frame to frame (it only
// grows), and the scratch arrays of the caster being built (its triangles,
// their edges, the slots that pair them), kept the same way. A scene that
// does not grow allocates nothing after its first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxlib/math.h"
#include "models/model_records.h"
#include "render/draw_buffers.h"

namespace KXL {

// Object ids the table holds (ids from here on cast no volume).
constexpr int32_t kShadowVolumeObjects = 256;
// Vertices one frame gathers over all objects: a face is taken only while
// the running count plus 6 stays below it. An object whose faces do not all
// fit casts no volume that frame.
constexpr int32_t kShadowVolumeVertexLimit = 65000;
// How far (times the light position) the silhouette is pulled away.
constexpr float kShadowVolumeReach = 10.0f;
// How far an animated model's positions are pulled in along their normals,
// so the volume's sides lie just inside the surface they start on.
constexpr float kShadowVolumeInset = 0.01f;

// One object as the volume build reads it.
struct ShadowObject {
  bool visible = false;
  int32_t model_id = -1;
  Mat4 world = {};
};

// What the volume build reads of the scene.
class ShadowScene {
 public:
  virtual ~ShadowScene() = default;
  virtual int32_t ObjectCount() = 0;
  // False when object id does not exist.
  virtual bool Object(int32_t id, ShadowObject* out) = 0;
  // The model of id, or null.
  virtual const ModelData* Model(int32_t id) = 0;
  // The render-companion table holds an entry for model id.
  virtual bool CompanionExists(int32_t id) = 0;
  // The INDEX records of model id's draw data, or null while it has none.
  virtual const IndexArraysTable* IndexArrays(int32_t id) = 0;
};

class ShadowVolumeTable {
 public:
  ShadowVolumeTable() = default;
  ShadowVolumeTable(const ShadowVolumeTable&) = delete;
  ShadowVolumeTable& operator=(const ShadowVolumeTable&) = delete;

  // Rebuilds every object's volume for the light at `light` (world space):
  // every count goes to 0 first; then each visible object whose model
  // exists, has a companion and has ShadowKind 3 gathers its triangles,
  // objects in id order. The geometry by the model's draw type: OFF and ON
  // take the model's faces (skinned positions pulled in along the skinned
  // normals when animated, else the rest positions), INDEX the faces of its
  // INDEX records (their skinned positions when animated); a prepared
  // volume mesh (PreparedVolumeUsed) stands in for either; any other type,
  // or an INDEX model whose records are not built, casts nothing. Each
  // triangle (A, B, C) with ((C - A) x (B - A)) . L >= 0, L the light in the
  // object's model space, gives its edges (a, b), (b, c), (c, a); an edge
  // whose reverse (same points, bit for bit) an earlier triangle gave drops
  // out with it; each remaining edge (a, b), in order, gives the six
  // vertices a, b, a - E, b, b - E, a - E with E = L x kShadowVolumeReach.
  void Build(ShadowScene* scene, const Vec3& light);

  // The last build's volume of object id: Count() vertices, three per
  // triangle, in the object's model space. Nothing outside the table.
  const Vec3* Vertices(int32_t id) const;
  int32_t Count(int32_t id) const;
  // The last build left object id out because its faces would take the
  // frame's vertices past kShadowVolumeVertexLimit.
  bool OverLimit(int32_t id) const;
  // The last build used object id's model faces because its prepared volume
  // mesh is marked built but holds no faces.
  bool PreparedMissing(int32_t id) const;
  // Object id casts a volume (visible, kind 3, ready) but its model's draw
  // type gives none: CPU, GROUP, HLSL and the others besides OFF, ON and
  // INDEX.
  bool TypeCastsNothing(int32_t id) const;
  // Vertices the last build gathered over all objects.
  int32_t Gathered() const { return gathered_; }
  // Bytes the table's arrays hold, for the benchmarks.
  size_t BytesHeld() const;

 private:
  struct Entry {
    std::vector<Vec3> vertices;  // kept between frames, grown when short
    int32_t count = 0;
    bool over_limit = false;
    bool prepared_missing = false;
    bool type_casts_nothing = false;
  };
  struct VolumeEdge {
    Vec3 a, b;
    bool kept;
  };
  // Gathers the triangles of one caster into triangles_; false when they
  // would pass the frame's limit (triangles_ then holds nothing).
  bool Gather(const ModelData& model, const IndexArraysTable* index);
  // The caster's quads from triangles_ into its entry.
  void Extrude(Entry* entry, const Vec3& light);
  // The edges (a, b), (b, c), (c, a) of each triangle that faces along the
  // light, in triangle order.
  void LitEdgesCollect(const Vec3& light);
  // Drops each edge together with an earlier kept edge that runs the other
  // way between the same points.
  void PairsCancel();

  Entry entries_[kShadowVolumeObjects];
  // Scratch of the caster being built, kept between builds: its triangles
  // (three corners each), their edges and the hash slots that pair them.
  std::vector<Vec3> triangles_;
  std::vector<VolumeEdge> edges_;
  std::vector<int32_t> slots_;
  int32_t gathered_ = 0;
};

}  // namespace KXL
