/*
 * Builds the vertex data of the blob, planar and darkening-quad shadows for the drawing code.
 * Planar shadows take one of two sources: the prepared volume mesh when it holds faces, or else
 * the model's own faces. Either way, each face is split into fan triangles and handed to one
 * Flattener. The Flattener projects each corner, pins its y to the shadow height and sends each
 * finished triangle to the caller's TriangleOut. The blob and quad helpers only fill small
 * caller-owned arrays.
 */
#include "render/shadow_geometry.h"

#include <algorithm>
#include <cmath>

#include "render/draw_buffers.h"

namespace KXL {
namespace {

const MathApi kMath{};

constexpr uint32_t kPlanarShadowColor = 0xFF000000;  // opaque black

// Caps the corner count at kModelCornerMax, so a face never reads past its fixed corner array.
int32_t CornersOf(const ModelFace& face) { return std::min<int32_t>(face.CornerCount, kModelCornerMax); }

int32_t FacesOf(const std::vector<ModelFace>& faces, int32_t count) {
  // Clamps the stated face count to 0..faces.size(): a count of -1 gives 0, and a count larger
  // than the vector gives its size.
  return std::max(0, std::min(count, int32_t(faces.size())));
}

Corner3D BlobCorner(float x, float y, float z, float u, float v) {
  return Corner3D{x, y, z, 0, 1, 0, 255, 255, 255, 255, u, v};
}

// The flattened corners of one fan triangle, written through `out`.
class Flattener {
 public:
  Flattener(float height, TriangleOut<WorldVertex>* out) : height_(height), out_(out) {
    // The projection matrix is built once per gather and reused for every corner.
    kMath.Mat_ShadowProject(&project_, 0, 1, 0);
  }
  void Triangle(const Vec3 p[3], const ModelUv uv[3]) {
    WorldVertex t[3];
    for (int32_t i = 0; i < 3; ++i) {
      Vec3 q;
      kMath.Vec3_Transform(&q, p[i].x, p[i].y, p[i].z, project_);
      // The projection supplies only x and z; y is replaced by the shadow height, so every corner
      // lies on that one plane.
      t[i] = WorldVertex{q.x, height_, q.z, 0, -1, 0, kPlanarShadowColor, 0, uv[i].u, uv[i].v};
    }
    // Add takes whole triangles, so a flush to the device never splits one.
    out_->Add(t);
  }

 private:
  Mat4 project_;
  float height_;
  TriangleOut<WorldVertex>* out_;
};

int32_t PlanarFromModelFaces(const ModelData& model, Flattener* flat) {
  // An animated model reads its skinned positions, so the shadow follows the current pose.
  const std::vector<Vec3>& positions = model.Animated ? model.SkinnedPositions : model.Positions;
  const int32_t faces = FacesOf(model.Faces, model.FaceCount);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    // A face of n corners gives n - 2 triangles (0, j + 1, j + 2); a face of 1 or 2 corners gives
    // none.
    for (int32_t j = 0; j + 2 < CornersOf(face); ++j) {
      const ModelCorner* c[3] = {&face.Corners[0], &face.Corners[j + 1], &face.Corners[j + 2]};
      const Vec3 p[3] = {EntryAt(positions, c[0]->Position), EntryAt(positions, c[1]->Position),
                         EntryAt(positions, c[2]->Position)};
      const ModelUv uv[3] = {EntryAt(model.Uvs, c[0]->Uv), EntryAt(model.Uvs, c[1]->Uv),
                             EntryAt(model.Uvs, c[2]->Uv)};
      flat->Triangle(p, uv);
    }
  }
  // Counts faces, not triangles: a quad face adds 1 even though it draws 2 triangles.
  return faces;
}

int32_t PlanarFromPreparedMesh(const ModelData& model, Flattener* flat) {
  const ModelShadowVolume& volume = model.ShadowVolume;
  const int32_t faces = FacesOf(volume.Faces, volume.FaceCount);
  // The prepared mesh carries no texture coordinates, so every corner gets (0, 0).
  const ModelUv none[3] = {};
  int32_t triangles = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = volume.Faces[size_t(f)];
    for (int32_t j = 0; j + 2 < CornersOf(face); ++j) {
      const int32_t k[3] = {face.Corners[0].Position, face.Corners[j + 1].Position, face.Corners[j + 2].Position};
      Vec3 p[3];
      for (int32_t i = 0; i < 3; ++i) {
        p[i] = model.Animated ? EntryAt(volume.SkinnedPositions, k[i]) : EntryAt(volume.Vertices, k[i]).Position;
      }
      flat->Triangle(p, none);
      ++triangles;
    }
  }
  // Counts each fan triangle drawn, unlike the model-face path, which counts faces.
  return triangles;
}

}  // namespace

bool ShadowKindBlob(int32_t kind) { return kind == SHADOW_KIND::BLOB || kind == SHADOW_KIND::BLOB_ALT; }
bool ShadowKindPlanar(int32_t kind) { return kind == SHADOW_KIND::PLANAR || kind == SHADOW_KIND::PLANAR_ALT; }

void BlobShadowCorners(float size, float height, int32_t index, Corner3D out[4]) {
  const float s = size * 5.0f;
  // Example: height 0.5 and index 3 give y 0.503, lifting each object's blob above the ones before
  // it so they do not fight for depth.
  const float h = height + 0.001f * float(index);
  out[0] = BlobCorner(-s, h, s, 0, 0);
  out[1] = BlobCorner(s, h, s, 1, 0);
  out[2] = BlobCorner(s, h, -s, 1, 1);
  out[3] = BlobCorner(-s, h, -s, 0, 1);
}

bool PreparedVolumeUsed(const ModelData& model) {
  // The mesh counts as used only when it is marked built and, after clamping, still holds at least
  // one face.
  return model.ShadowVolume.Built == 1 && FacesOf(model.ShadowVolume.Faces, model.ShadowVolume.FaceCount) > 0;
}

bool PreparedVolumeMissing(const ModelData& model) {
  return model.ShadowVolume.Built == 1 && !PreparedVolumeUsed(model);
}

int32_t PlanarShadowGather(const ModelData& model, TriangleOut<WorldVertex>* out) {
  Flattener flat(model.ShadowHeight, out);
  // The prepared mesh takes precedence; the model's faces are used only when it is not usable.
  const int32_t polygons =
      PreparedVolumeUsed(model) ? PlanarFromPreparedMesh(model, &flat) : PlanarFromModelFaces(model, &flat);
  // Sends any triangles still waiting in the scratch, which the loop's Add calls have not yet
  // flushed.
  out->Send();
  return polygons;
}

uint32_t ShadowQuadColor(const float rgba[4]) {
  return ColorPackClamped(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void ShadowQuadFill(float width, float height, uint32_t color, ShadowQuadVertex out[4]) {
  // The corner order (0, H), (0, 0), (W, H), (W, 0) forms two triangles when drawn as a strip.
  out[0] = ShadowQuadVertex{0, height, 0, 1, color};
  out[1] = ShadowQuadVertex{0, 0, 0, 1, color};
  out[2] = ShadowQuadVertex{width, height, 0, 1, color};
  out[3] = ShadowQuadVertex{width, 0, 0, 1, color};
}

}  // namespace KXL
