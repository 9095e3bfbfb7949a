/*
 * Turns bone meshes, effect sprites, effect-driven 2D objects and particle sprites into overlay
 * quad and triangle records on the base screen. For meshes, KxbTrianglesBuild visits each shown
 * slot, MeshTrianglesBuild walks the groups and their polygons, and PolygonCorners resolves each
 * corner before the polygon is split into a fan of triangles. EffectSpritesBuild walks every
 * effect part and interpolates it at its frame table entry. It then hands the part to
 * SpriteAppend, or to ObjectPartAppend, which poses a 2D object and converts its quads through
 * Obj2QuadsAppend. ParticleQuadsBuild and SpriteAppend both place their quads with
 * ScaleRotateCorners.
 */
#include "anim2d/overlay_build.h"

#include <algorithm>
#include <cmath>

#include "core/base/format_read.h"

namespace KXL {
namespace {

bool IndexIn(uint16_t index, size_t size) { return size_t(index) < size; }

// One channel of a bone-mesh corner: trunc(value x multiplier / 255).
int32_t MeshChannel(float value, float multiplier) { return TruncateToInt(value * multiplier / 255.0f); }

// The corners of one polygon, or false when an index it uses is outside its
// array (such a polygon is not drawn).
bool PolygonCorners(const BoneMesh2D& mesh, const KxbPolygon& polygon, const KxbGroup& group,
                    bool rest_positions, OverlayCorner* corners) {
  // With rest_positions the unskinned vertices are used, otherwise the skinned ones; both are
  // indexed by the same corner vertex index.
  const std::vector<KxbPoint>& positions = rest_positions ? mesh.Vertices : mesh.Skinned;
  for (int c = 0; c < polygon.CornerCount; ++c) {
    const KxbCorner& k = polygon.Corners[c];
    if (!IndexIn(k.Vertex, positions.size()) || !IndexIn(k.Uv, mesh.Uvs.size())) return false;
    // The group colour is the default; colour mode 1 replaces it with the corner's own vertex
    // colour.
    float r = group.R, g = group.G, b = group.B, a = group.A;
    if (mesh.ColourMode == 1) {
      if (!IndexIn(k.Colour, mesh.Colours.size())) return false;
      const KxbColour& v = mesh.Colours[k.Colour];
      r = v.R, g = v.G, b = v.B, a = v.A;
    }
    const KxbPoint& p = positions[k.Vertex];
    OverlayCorner& out = corners[c];
    out.X = TruncateToInt(p.X + mesh.PosX);
    out.Y = TruncateToInt(p.Y + mesh.PosY);
    // Each channel is scaled by the mesh colour over 255, e.g. group R 100 with mesh ColourR 200
    // gives trunc(20000 / 255) = 78.
    out.Colour = ColourPack(MeshChannel(r, mesh.ColourR), MeshChannel(g, mesh.ColourG),
                            MeshChannel(b, mesh.ColourB), MeshChannel(a, mesh.ColourA));
    out.U = mesh.Uvs[k.Uv].U;
    out.V = mesh.Uvs[k.Uv].V;
  }
  return true;
}

int32_t MeshTrianglesBuild(const BoneMeshTable& meshes, int32_t slot, bool rest_positions,
                           std::vector<OverlayTriangle>* out) {
  // Only called for slots whose mesh the caller found non-null.
  const BoneMesh2D& mesh = *meshes.Mesh(slot);
  int32_t triangles = 0;
  // GroupCount is clamped to 0..kKxbGroupMax, so a negative or oversized count cannot index past
  // Groups.
  const int32_t groups = std::min(std::max(mesh.GroupCount, int32_t(0)), kKxbGroupMax);
  for (int32_t g = 0; g < groups; ++g) {
    const KxbGroup& group = mesh.Groups[g];
    if (!group.DrawFlag) continue;
    IDirect3DTexture9* texture = meshes.Texture(slot, group.Texture);
    // Polygons are rescanned for each group, so triangles come out grouped by group index, then in
    // polygon order.
    for (const KxbPolygon& polygon : mesh.Polygons) {
      if (polygon.Enabled != 1 || polygon.Group != g || polygon.CornerCount < 3) continue;
      OverlayCorner corners[kKxbCornerMax];
      if (!PolygonCorners(mesh, polygon, group, rest_positions, corners)) continue;
      // A fan from corner 0: n corners give n - 2 triangles, e.g. 4 corners give (0,1,2) and
      // (0,2,3).
      for (int j = 0; j + 2 < polygon.CornerCount; ++j) {
        out->push_back(OverlayTriangle{texture, {corners[0], corners[j + 1], corners[j + 2]}});
        ++triangles;
      }
    }
  }
  return triangles;
}


void SpriteAppend(const EffectData& data, const EffectPart& part, const EffectKey& key,
                  const EffectInstance& instance, const TextureLookup& textures,
                  std::vector<OverlayQuad>* out) {
  // key.Texture indexes the effect's own texture list; that entry's Id is the one the lookup
  // takes.
  if (key.Texture < 0 || size_t(key.Texture) >= data.Textures.size()) return;
  const int32_t id = data.Textures[size_t(key.Texture)].Id;
  IDirect3DTexture9* texture = nullptr;
  float w = 0, h = 0;
  // A negative id or a failed lookup drops the sprite; the lookup also supplies the pixel size
  // used for the corners.
  if (id < 0 || !textures(id, &texture, &w, &h)) return;
  OverlayQuad q;
  q.Texture = texture;
  q.BlendType = 0;  // sprites set no blend type of their own
  ScaleRotateCorners(TruncateToInt(part.Position.x + instance.Position.x),
                     TruncateToInt(part.Position.y + instance.Position.y), w, h, part.Rotation.z,
                     part.Scale.x, part.Scale.y, q.X, q.Y);
  // The channels are truncated, not clamped: only their low 8 bits count.
  q.Colour = ColourPack(TruncateToInt(part.Colour.x), TruncateToInt(part.Colour.y),
                        TruncateToInt(part.Colour.z), TruncateToInt(part.Colour.w));
  out->push_back(q);
}

void ObjectPartAppend(const EffectPart& part, const EffectKey& key, const EffectInstance& instance,
                      int32_t frame, Obj2List* objects, const ScreenProject& project,
                      std::vector<OverlayQuad>* out) {
  // Both the record and its drawing state are looked up by the part's model field; without a
  // record nothing is posed or drawn.
  Obj2Data* obj = objects->Get(part.Model);
  Obj2State* state = objects->StateGet(part.Model);
  if (!obj) return;
  // The effect's frame overrides the object's own clock, and keys are found again for that frame
  // before Update computes the pose.
  obj->Frame = frame;
  Obj2_KeyFind(obj);
  if (instance.Anchor != 0) {
    // Anchored instances are placed at their projected screen point plus the part's base, moved by
    // -32 on each axis.
    const Vec3 s = project(instance.Position);
    Obj2_PosSetInt(obj, TruncateToInt(part.Base.x + s.x) - 32, TruncateToInt(part.Base.y + s.y) - 32);
  } else {
    Obj2_PosSetInt(obj, TruncateToInt(part.Position.x + instance.Position.x),
                   TruncateToInt(part.Position.y + instance.Position.y));
  }
  Obj2_Update(obj);
  // Visible is set only around Obj2_DrawBuild and cleared after it, so the object is drawn here
  // and stays hidden from the ordinary 2D object pass.
  obj->Visible = 1;
  std::vector<Obj2Quad> quads;
  Obj2_DrawBuild(*obj, state, &quads);
  // The whole object takes the key's blend type, not only its first quad.
  Obj2QuadsAppend(quads, key.BlendType, out);
  obj->Visible = 0;
}

}  // namespace

void ScaleRotateCorners(int32_t x, int32_t y, float width, float height, float angle, float sx,
                        float sy, int32_t (&cx)[4], int32_t (&cy)[4]) {
  // Half extents after scaling, e.g. width 64 at sx 0.5 gives hw 16.
  const float hw = width * sx / 2.0f, hh = height * sy / 2.0f;
  const float px[4] = {-hw, hw, hw, -hw};
  const float py[4] = {-hh, -hh, hh, hh};
  // Degrees to radians. With y growing downward, a positive angle turns clockwise: at 90 degrees
  // with hw = hh = 16, corner 0 (-16, -16) lands at (x + 16, y - 16).
  const double phi = double(angle) * 2.0 * 3.14159265358979323846 / 360.0;
  const double c = std::cos(phi), s = std::sin(phi);
  for (int i = 0; i < 4; ++i) {
    // Each rotated offset is truncated toward zero before the centre is added, not after.
    cx[i] = x + TruncateToInt(float(px[i] * c - py[i] * s));
    cy[i] = y + TruncateToInt(float(px[i] * s + py[i] * c));
  }
}

void Obj2QuadsAppend(const std::vector<Obj2Quad>& quads, int32_t blend_type,
                     std::vector<OverlayQuad>* out) {
  for (const Obj2Quad& q : quads) {
    OverlayQuad o;
    o.Texture = q.Texture;
    // Every quad of the batch takes the one blend type given.
    o.BlendType = blend_type;
    for (int c = 0; c < 4; ++c) {
      o.X[c] = q.X[c];
      o.Y[c] = q.Y[c];
    }
    o.Colour = q.Colour;
    out->push_back(o);
  }
}

int32_t KxbTrianglesBuild(const BoneMeshTable& meshes, bool rest_positions,
                          std::vector<OverlayTriangle>* out) {
  int32_t triangles = 0;
  // Slots are visited in index order; hidden or empty slots add nothing.
  for (int32_t slot = 0; slot < kKxbSlotMax; ++slot) {
    if (meshes.IsShown(slot) && meshes.Mesh(slot))
      triangles += MeshTrianglesBuild(meshes, slot, rest_positions, out);
  }
  return triangles;
}

void EffectSpritesBuild(EffectStore* effects, Obj2List* objects, const TextureLookup& textures,
                        const ScreenProject& project, std::vector<OverlayQuad>* out) {
  EffectPartsWalk(effects, [&](EffectInstance& instance, EffectData& data, int32_t j, EffectPart& part,
                               const EffectPartState& state, const EffectKey* key) {
    if (!key) return;
    if (part.Type == kEffectObject2D) {
      // The hide runs before the frame check, so a 2D-object part with a key is hidden even at
      // frames where it is not drawn.
      if (Obj2Data* obj = objects->Get(part.Model)) obj->Visible = 0;
    }
    // A negative frame table entry means the part is not shown at this instance frame.
    const int32_t frame = part.FrameTableAt(instance.Frame);
    if (frame < 0) return;
    // Interpolation writes the part's current position, scale, rotation and colour, which
    // SpriteAppend and ObjectPartAppend then read from the part.
    effects->PartInterpolate(instance.DataId, j, state.CurrentKey, state.Ratio);
    if (part.Type == kEffectSprite) {
      SpriteAppend(data, part, *key, instance, textures, out);
    } else if (part.Type == kEffectObject2D) {
      ObjectPartAppend(part, *key, instance, frame, objects, project, out);
    }
  });
}

void ParticleQuadsBuild(const std::vector<ParticleSprite>& sprites, const TextureLookup& textures,
                        std::vector<OverlayQuad>* out) {
  // Texture, size and found carry over between sprites with the same id; a failed id is not looked
  // up again until the id changes.
  IDirect3DTexture9* texture = nullptr;
  int32_t last_id = -1;
  float w = 0, h = 0;
  bool found = false;
  for (const ParticleSprite& s : sprites) {
    // Particles of one emitter share a texture: look it up once per run.
    if (s.TextureId != last_id) {
      last_id = s.TextureId;
      found = textures(s.TextureId, &texture, &w, &h);
    }
    if (!found) continue;
    OverlayQuad q;
    q.Texture = texture;
    q.BlendType = s.BlendType;
    ScaleRotateCorners(s.X, s.Y, w, h, s.Angle, s.ScaleX, s.ScaleY, q.X, q.Y);
    q.Colour = s.Colour;
    out->push_back(q);
  }
}

}  // namespace KXL
