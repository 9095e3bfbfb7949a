// Drawing a texture of the texture table as one 2D quad (the methods of a
// texture-id cell), and the stage-0 texture of the immediate drawing.
#include <d3d9.h>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/draw_rules.h"
#include "render/immediate_draw.h"

namespace KXL {

namespace {

constexpr float kInsetLow = 0.01f;
constexpr float kInsetHigh = 0.99f;

// The slot of the cell's id; null for -1 or an id outside the table, and
// (unless `any_use`) for a slot not in use.
const TextureSlot* SlotFor(int32_t id, bool any_use = false) {
  if (id < 0 || id >= Scene.TextureTable.Size()) return nullptr;
  const TextureSlot* slot = Scene.TextureTable.SlotGet(id);
  if (!slot || (!any_use && !slot->InUse)) return nullptr;
  return slot;
}

void Quad(const int xy[8], int r, int g, int b, int a, const float uv[8]) {
  KX.QuadDraw(xy[0], xy[1], r, g, b, a, uv[0], uv[1], xy[2], xy[3], r, g, b, a, uv[2], uv[3],
              xy[4], xy[5], r, g, b, a, uv[4], uv[5], xy[6], xy[7], r, g, b, a, uv[6], uv[7]);
}

const float kFullUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
const float kInsetUv[8] = {kInsetLow, kInsetLow, kInsetHigh, kInsetLow,
                           kInsetHigh, kInsetHigh, kInsetLow, kInsetHigh};

// The texture rectangle at its pixel size from (x, y).
void RectCorners(const TextureSlot& slot, int x, int y, int xy[8]) {
  float w, h;
  slot.TextureSlotSizeGet(&w, &h);
  const int iw = static_cast<int>(w);
  const int ih = static_cast<int>(h);
  const int corners[8] = {x, y, x + iw, y, x + iw, y + ih, x, y + ih};
  for (int i = 0; i < 8; ++i) xy[i] = corners[i];
}

}  // namespace

bool TextureIdCell::TexDraw(int x, int y) const {
  const TextureSlot* slot = SlotFor(Id);
  if (!slot) return false;
  int xy[8];
  RectCorners(*slot, x, y, xy);
  ImmediateTextureSet(slot->Texture);
  Quad(xy, 255, 255, 255, 255, kFullUv);
  return true;
}

bool TextureIdCell::TexDrawColor(int x, int y, int r, int g, int b, int a) const {
  const TextureSlot* slot = SlotFor(Id);
  if (!slot) return false;
  int xy[8];
  RectCorners(*slot, x, y, xy);
  ImmediateTextureSet(slot->Texture);
  Quad(xy, r, g, b, a, kInsetUv);
  return true;
}

bool TextureIdCell::TexDrawQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                int r, int g, int b, int a) const {
  const TextureSlot* slot = SlotFor(Id);
  if (!slot) return false;
  const int xy[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  ImmediateTextureSet(slot->Texture);
  Quad(xy, r, g, b, a, kInsetUv);
  return true;
}

bool TextureIdCell::TexDrawRotate(int x, int y, double angle, int r, int g, int b, int a) const {
  const TextureSlot* slot = SlotFor(Id);
  if (!slot) return false;
  float w, h;
  slot->TextureSlotSizeGet(&w, &h);
  int xy[8];
  RotatedCorners(x, y, w, h, 1.0, 1.0, angle, xy);
  ImmediateTextureSet(slot->Texture);
  Quad(xy, r, g, b, a, kInsetUv);
  return true;
}

bool TextureIdCell::TexDrawScaleRotate(int x, int y, float angle, float sx, float sy, int r, int g,
                                       int b, int a) const {
  const TextureSlot* slot = SlotFor(Id);
  if (!slot) return false;
  float w, h;
  slot->TextureSlotSizeGet(&w, &h);
  int xy[8];
  RotatedCorners(x, y, w, h, sx, sy, angle, xy);
  ImmediateTextureSet(slot->Texture);
  Quad(xy, r, g, b, a, kInsetUv);
  return true;
}

bool TextureIdCell::TexDrawUV(double x1, double y1, double x2, double y2, double x3, double y3,
                              double x4, double y4, double tx1, double ty1, double tx2, double ty2,
                              double tx3, double ty3, double tx4, double ty4, int r, int g, int b,
                              int a) const {
  const TextureSlot* slot = SlotFor(Id, /*any_use=*/true);
  if (!slot) return false;
  // A slot not in use measures 0 x 0, and its texture coordinates come out
  // infinite on an untextured quad, as they always have.
  float w, h;
  slot->TextureSlotSizeGet(&w, &h);
  const int xy[8] = {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                     static_cast<int>(y2), static_cast<int>(x3), static_cast<int>(y3),
                     static_cast<int>(x4), static_cast<int>(y4)};
  const float uv[8] = {static_cast<float>(tx1 / w), static_cast<float>(ty1 / h),
                       static_cast<float>(tx2 / w), static_cast<float>(ty2 / h),
                       static_cast<float>(tx3 / w), static_cast<float>(ty3 / h),
                       static_cast<float>(tx4 / w), static_cast<float>(ty4 / h)};
  ImmediateTextureSet(slot->InUse ? slot->Texture : nullptr);
  Quad(xy, r, g, b, a, uv);
  return true;
}

void TextureApi::TextureStageSet(int32_t id) {
  if (!Device) return;
  // Through the immediate drawing, which follows stage 0 for its batches.
  if (id == -1) {
    ImmediateTextureSet(nullptr);
    return;
  }
  if (id < 0 || id >= Scene.TextureTable.Size()) return;
  ImmediateTextureSet(Scene.TextureTable.TextureGet(id));
}

}  // namespace KXL
