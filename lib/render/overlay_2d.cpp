#include "render/overlay_2d.h"

#include "anim2d/anim2d_scene.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "kxlib/object2d.h"
#include "render/immediate_draw.h"

namespace KXL {
namespace {

// One call holds at most this many triangles, within what every device draws.
constexpr size_t kBatchVerticesMax = 3 * 20000;

Vec3 ScreenProjectOf(const Vec3& p) {
  Vec3 s;
  return *KX.ScreenPosGet(&s, p.x, p.y, p.z);
}

// The blend type a quad drawn now takes, as QuadDraw takes it: 0..3, or none
// for any other value, which changes no state.
int32_t CurrentQuadBlend() {
  const int32_t blend = KX.BlendTypeGet();
  return blend >= 0 && blend <= 3 ? blend : kBlendUnchanged;
}

// Appends the quads of one 2D object, all in `*blend`; an object that drew
// something uses the blend type up, as a quad does: the objects after it
// take type 0. True when it drew something.
bool Obj2QuadsOf(const Obj2Data& obj, Obj2State* state, int32_t* blend, std::vector<OverlayQuad>* quads) {
  std::vector<Obj2Quad> built;
  Obj2_DrawBuild(obj, state, &built);
  if (built.empty()) return false;
  Obj2QuadsAppend(built, *blend, quads);
  *blend = 0;
  return true;
}

// Draws 2D objects' quads in the blend type that was current; when an
// object drew, the blend type goes back to 0 afterwards, states included.
void Obj2QuadsDraw(const std::vector<OverlayQuad>& quads, bool drawn) {
  OverlayQuadsDraw(quads);
  if (!drawn) return;
  KX.BlendTypeSet(0);
  KX.BlendTypeApply();
}

}  // namespace

bool TextureTableLookup(int32_t id, IDirect3DTexture9** texture, float* width, float* height) {
  TextureSlot* slot = Scene.TextureTable.SlotGet(id);
  if (!slot || !slot->InUse) return false;
  *texture = Scene.TextureTable.TextureGet(id);
  slot->TextureSlotSizeGet(width, height);
  return true;
}

void OverlayQuadsDraw(const std::vector<OverlayQuad>& quads) {
  if (quads.empty() || !Device) return;
  OverlayBatch batch(Device);
  for (const OverlayQuad& q : quads) batch.Add(q);
}

void OverlayBlendApply(IDirect3DDevice9* device, int32_t blend_type) {
  static const DWORD kStates[4][3] = {
      {D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
      {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
      {D3DBLENDOP_REVSUBTRACT, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
      {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
  };
  if (blend_type < 0 || blend_type > 3) return;
  device->SetRenderState(D3DRS_BLENDOP, kStates[blend_type][0]);
  device->SetRenderState(D3DRS_DESTBLEND, kStates[blend_type][1]);
  device->SetRenderState(D3DRS_SRCBLEND, kStates[blend_type][2]);
}

OverlayBatch::OverlayBatch(IDirect3DDevice9* device)
    : device_(device), scale_x_(KX.ScreenScaleX), scale_y_(KX.ScreenScaleY) {
  // What the immediate primitives queued before lies beneath what is drawn
  // here, and the stage-0 texture they remember is no longer the device's.
  ImmediateFlush();
  vertices_.reserve(600);
}

void OverlayBatch::Begin(IDirect3DTexture9* texture, int32_t blend_type) {
  if (texture != texture_ || blend_type != blend_ || vertices_.size() + 6 > kBatchVerticesMax) {
    Flush();
    texture_ = texture;
    blend_ = blend_type;
  }
}

void OverlayBatch::Push(int32_t x, int32_t y, uint32_t colour, float u, float v) {
  vertices_.push_back(OverlayVertex{float(x) * scale_x_, float(y) * scale_y_, 0.0f, 1.0f, colour, u, v});
}

void OverlayBatch::Add(const OverlayQuad& q) {
  Begin(q.Texture, q.BlendType);
  static const float kU[4] = {0.01f, 0.99f, 0.99f, 0.01f};
  static const float kV[4] = {0.01f, 0.01f, 0.99f, 0.99f};
  // The fan (0, 1, 2), (0, 2, 3) as two listed triangles.
  for (int c : {0, 1, 2, 0, 2, 3}) Push(q.X[c], q.Y[c], q.Colour, kU[c], kV[c]);
}

void OverlayBatch::Add(const OverlayTriangle& t) {
  Begin(t.Texture, kBlendUnchanged);
  for (const OverlayCorner& c : t.Corners) Push(c.X, c.Y, c.Colour, c.U, c.V);
}

void OverlayBatch::Flush() {
  if (!vertices_.empty()) {
    device_->SetFVF(kOverlayFvf);
    device_->SetTexture(0, texture_);
    if (blend_ != kBlendUnchanged) {
      OverlayBlendApply(device_, blend_);
      blended_ = true;
    }
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices_.size() / 3), vertices_.data(),
                             sizeof(OverlayVertex));
    ++calls_;
    vertices_.clear();
  }
  // Every quad leaves ordinary alpha blending behind it.
  if (blended_) {
    OverlayBlendApply(device_, 0);
    blended_ = false;
  }
}

int32_t KxbPolygonDraw() {
  const BoneMeshTable* meshes = BoneMeshesMade();
  if (!Device || !meshes) return 0;
  std::vector<OverlayTriangle> triangles;
  // The screen-layout groups 6 to 9 show the meshes in their rest pose.
  const bool rest = KX.ScreenLayoutGroup >= 6 && KX.ScreenLayoutGroup <= 9;
  const int32_t count = KxbTrianglesBuild(*meshes, rest, &triangles);
  if (triangles.empty()) return count;
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  OverlayBatch batch(Device);
  for (const OverlayTriangle& t : triangles) batch.Add(t);
  return count;
}

void Obj2DrawAllLayer() {
  Obj2List& objects = Obj2Objects();
  std::vector<OverlayQuad> quads;
  int32_t blend = CurrentQuadBlend();
  bool drawn = false;
  for (int32_t id = 0; id < objects.Count(); ++id) {
    drawn = Obj2QuadsOf(*objects.Get(id), objects.StateGet(id), &blend, &quads) || drawn;
  }
  Obj2QuadsDraw(quads, drawn);
}

void EffectSpriteDraw() {
  std::vector<OverlayQuad> quads;
  EffectSpritesBuild(&Effects(), &Obj2Objects(), TextureTableLookup, ScreenProjectOf, &quads);
  OverlayQuadsDraw(quads);
}

void ParticlesDrawLayer() {
  std::vector<ParticleSprite> sprites;
  Effects().ParticlesDraw(&sprites);
  std::vector<OverlayQuad> quads;
  ParticleQuadsBuild(sprites, TextureTableLookup, &quads);
  OverlayQuadsDraw(quads);
}

void Object2DApi::Obj2_DrawAll() { Obj2DrawAllLayer(); }

void Obj2_Draw(Obj2Data* obj) {
  if (!obj) return;
  Obj2List& objects = Obj2Objects();
  // The record's state is the one at its id, when the record is in the list.
  if (objects.Get(obj->Id) != obj) return;
  std::vector<OverlayQuad> quads;
  int32_t blend = CurrentQuadBlend();
  const bool drawn = Obj2QuadsOf(*obj, objects.StateGet(obj->Id), &blend, &quads);
  Obj2QuadsDraw(quads, drawn);
}

void EffectApi::ParticlesDraw() { ParticlesDrawLayer(); }

}  // namespace KXL
