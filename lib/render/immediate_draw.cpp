// Immediate 2D and 3D drawing, blend types and the library's render-state
// helpers.
#include "render/immediate_draw.h"

#include <d3dx9.h>

#include "core/display/device.h"
#include "kxlib/kx.h"
#include "render/draw_batch.h"
#include "render/draw_rules.h"

namespace KXL {

namespace {

constexpr int kLineBatchVertices = 10000;

int32_t g_blend_type = kBlendAlpha;
uint32_t g_draw_calls = 0;

// The line batch: open while g_line_count >= 0.
ScreenVertex g_line_batch[kLineBatchVertices];
int32_t g_line_count = -1;

// Sets only the blend op and the two blend factors for the four known types; any other value
// leaves the device as it is. It does not flush, so callers that change the blend between
// primitives flush first, as BlendTypeApply does.
void BlendStatesSet(int32_t blend_type) {
  if (!Device) return;
  switch (blend_type) {
    case kBlendAlpha:
      Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      break;
    case kBlendAdd:
      Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      break;
    case kBlendSubtract:
      Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
      Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      break;
    case kBlendOneOne:
      Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      break;
    default:
      break;
  }
}

// Does not check Device; every caller has already checked it.
void ScreenDraw(D3DPRIMITIVETYPE type, UINT primitives, const ScreenVertex* vertices) {
  Device->SetFVF(kScreenVertexFvf);
  Device->DrawPrimitiveUP(type, primitives, vertices, sizeof(ScreenVertex));
  ++g_draw_calls;
}

// Draws one run with the texture and blend its primitives came with; the
// texture in force afterwards is the one set last, as without batching.
void RunDraw(void*, const BatchKey& key, const ScreenVertex* vertices, int count) {
  // Called by the batch for each run. GetTexture adds a reference to the current texture, and the
  // last line of this function gives it back.
  if (!Device) return;
  IDirect3DBaseTexture9* current = nullptr;
  Device->GetTexture(0, &current);
  auto* wanted = static_cast<IDirect3DBaseTexture9*>(const_cast<void*>(key.Texture));
  if (current != wanted) Device->SetTexture(0, wanted);
  if (key.Blend != kBatchBlendAsIs) BlendStatesSet(key.Blend);

  // The vertex count becomes a primitive count: lines take two vertices each and triangles three,
  // while points stay one each. For example, a quad's 6 vertices become 2 triangles.
  UINT primitives = static_cast<UINT>(count);
  if (key.Primitive == kBatchLines) primitives /= 2;
  if (key.Primitive == kBatchTriangles) primitives /= 3;
  ScreenDraw(static_cast<D3DPRIMITIVETYPE>(key.Primitive), primitives, vertices);

  // A run that brought its own blend leaves the device in alpha blending afterwards, so runs that
  // blend as the device stands, and code after the flush, find the default.
  if (key.Blend != kBatchBlendAsIs) BlendStatesSet(kBlendAlpha);
  if (current != wanted) Device->SetTexture(0, current);
  if (current) current->Release();
}

// Made on first use, with RunDraw as the function that draws each run.
DrawBatch& Batch() {
  static DrawBatch* const batch = new DrawBatch(RunDraw, nullptr);
  return *batch;
}

// The stage-0 texture, asked of the device once after every flush (asking
// for each primitive would cost more than drawing it) and followed from then
// on through ImmediateTextureSet.
bool g_texture_known = false;
const void* g_texture = nullptr;

// The pointer is used only to compare and set the texture, so the reference is not held. It stays
// valid while stage 0 keeps the texture.
const void* StageTexture() {
  if (!g_texture_known) {
    IDirect3DBaseTexture9* texture = nullptr;
    Device->GetTexture(0, &texture);
    if (texture) texture->Release();  // the device keeps its own reference
    g_texture = texture;
    g_texture_known = true;
  }
  return g_texture;
}

// The key records the primitive, the blend and the stage-0 texture at the time of the call, which
// is all RunDraw needs to draw the run later.
void Add(int32_t primitive, int32_t blend, const ScreenVertex* vertices, int count) {
  if (!Device) return;
  Batch().Add(BatchKey{primitive, blend, StageTexture()}, vertices, count);
}

// Positions go through the library's screen scale, so callers give coordinates in the library's
// screen space.
ScreenVertex Corner(int x, int y, int r, int g, int b, int a, float u, float v) {
  return ScreenVertexMake(x, y, KX.ScreenScaleX, KX.ScreenScaleY, ColorPack(r, g, b, a), u, v);
}

WorldVertex World(float x, float y, float z, float nx, float ny, float nz, int r, int g, int b,
                  int a, float u, float v) {
  return WorldVertex{x, y, z, nx, ny, nz, ColorPack(r, g, b, a), 0, u, v};
}

// Always one primitive from the given vertices. Pending 2D primitives are drawn first, so they lie
// beneath the 3D one.
void WorldDraw(D3DPRIMITIVETYPE type, const WorldVertex* vertices) {
  ImmediateFlush();
  Device->SetFVF(kWorldVertexFvf);
  Device->DrawPrimitiveUP(type, 1, vertices, sizeof(WorldVertex));
}

}  // namespace

void ImmediateFlush() {
  Batch().Flush();
  g_texture_known = false;  // whoever flushes may set a texture of its own next
}

void ImmediateDiscard() {
  Batch().Discard();
  g_texture_known = false;
}

// Counts only ScreenDraw calls (batch runs and line-batch flushes). Point3DDraw, Line3DDraw,
// Triangle3DDraw and Quad3DDraw are not counted.
uint32_t ImmediateDrawCalls() { return g_draw_calls; }

void ImmediateTextureSet(IDirect3DBaseTexture9* texture) {
  if (!Device) return;
  // Pending runs remember their texture, so nothing needs drawing here.
  Device->SetTexture(0, texture);
  // Later Add calls use this texture without asking the device again, until the next flush or
  // discard.
  g_texture = texture;
  g_texture_known = true;
}

// --- 2D primitives ---

void DrawApi::PointDraw(int x, int y, int r, int g, int b, int a, float u, float v) {
  const ScreenVertex p = Corner(x, y, r, g, b, a, u, v);
  // Points never carry a blend type of their own; they blend as the device stands when the run is
  // drawn.
  Add(kBatchPoints, kBatchBlendAsIs, &p, 1);
}

void DrawApi::LineDraw(int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1, int x2,
                       int y2, int r2, int g2, int b2, int a2, float u2, float v2) {
  const ScreenVertex line[2] = {Corner(x1, y1, r1, g1, b1, a1, u1, v1),
                                Corner(x2, y2, r2, g2, b2, a2, u2, v2)};
  // With no line batch open, each line goes into the shared batch as a two-vertex run entry.
  if (g_line_count < 0) {
    Add(kBatchLines, kBatchBlendAsIs, line, 2);
    return;
  }
  g_line_batch[g_line_count] = line[0];
  g_line_batch[g_line_count + 1] = line[1];
  g_line_count += 2;
  // The count rises by 2 and the capacity is even, so it reaches exactly 10000. For example, after
  // 4999 lines the count is 9998, and the 5000th line brings it to 10000; the batch draws all 5000
  // lines and opens again empty.
  if (g_line_count >= kLineBatchVertices) {
    LineBatchFlush();
    LineBatchBegin();
  }
}

void DrawApi::TriangleDraw(int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,
                           int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2,
                           int x3, int y3, int r3, int g3, int b3, int a3, float u3, float v3) {
  const ScreenVertex t[3] = {Corner(x1, y1, r1, g1, b1, a1, u1, v1),
                             Corner(x2, y2, r2, g2, b2, a2, u2, v2),
                             Corner(x3, y3, r3, g3, b3, a3, u3, v3)};
  Add(kBatchTriangles, kBatchBlendAsIs, t, 3);
}

void DrawApi::QuadDraw(int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1, int x2,
                       int y2, int r2, int g2, int b2, int a2, float u2, float v2, int x3, int y3,
                       int r3, int g3, int b3, int a3, float u3, float v3, int x4, int y4, int r4,
                       int g4, int b4, int a4, float u4, float v4) {
  const ScreenVertex quad[4] = {
      Corner(x1, y1, r1, g1, b1, a1, u1, v1), Corner(x2, y2, r2, g2, b2, a2, u2, v2),
      Corner(x3, y3, r3, g3, b3, a3, u3, v3), Corner(x4, y4, r4, g4, b4, a4, u4, v4)};
  ScreenVertex list[6];
  // The four corners become six vertices, that is, two triangles of a triangle list.
  QuadTriangles(quad, list);
  // A type outside the table changes no state: its quad blends as the
  // device stands.
  const bool known = g_blend_type >= kBlendAlpha && g_blend_type <= kBlendOneOne;
  Add(kBatchTriangles, known ? g_blend_type : kBatchBlendAsIs, list, 6);
  // A blend type set with BlendTypeSet lasts for one quad only; later quads use alpha blending
  // unless the type is set again.
  g_blend_type = kBlendAlpha;
  // The quad is drawn now under the device's blend, then alpha blending is set, so the device ends
  // as it would after a quad of a known type.
  if (!known) {
    ImmediateFlush();
    BlendStatesSet(kBlendAlpha);
  }
}

// Built from LineDraw, so an open line batch takes the box's four lines too.
void DrawApi::BoxDraw(int x1, int y1, int x2, int y2, int r, int g, int b, int a) {
  LineDraw(x1, y1, r, g, b, a, 0, 0, x2, y1, r, g, b, a, 0, 0);
  LineDraw(x2, y1, r, g, b, a, 0, 0, x2, y2, r, g, b, a, 0, 0);
  LineDraw(x1, y2, r, g, b, a, 0, 0, x2, y2, r, g, b, a, 0, 0);
  LineDraw(x1, y1, r, g, b, a, 0, 0, x1, y2, r, g, b, a, 0, 0);
}

// Starting the batch sets the count to 0, so lines gathered and not yet flushed are not drawn.
void DrawApi::LineBatchBegin() { g_line_count = 0; }

void DrawApi::LineBatchFlush() {
  if (g_line_count > 0 && Device) {
    ImmediateFlush();  // what came before the batch's lines lies beneath them
    ScreenDraw(D3DPT_LINELIST, static_cast<UINT>(g_line_count / 2), g_line_batch);
  }
  // The batch closes even when nothing was drawn or there is no device, so later lines go back
  // into the shared batch.
  g_line_count = -1;
}

// --- blend types ---

void DrawApi::BlendTypeSet(int32_t type) { g_blend_type = type; }
int32_t DrawApi::BlendTypeGet() const { return g_blend_type; }

// The flush comes first so pending primitives that blend as the device stands are drawn under the
// old blend, not the new one.
void DrawApi::BlendTypeApply() {
  ImmediateFlush();
  BlendStatesSet(g_blend_type);
}

// --- 3D primitives ---

void DrawApi::Point3DDraw(float x, float y, float z, int r, int g, int b, int a, float u, float v) {
  if (!Device) return;
  const WorldVertex p = World(x, y, z, 0, 0, 0, r, g, b, a, u, v);
  ImmediateFlush();
  // The vertices carry colours and zero normals, so lighting is turned off to show those colours.
  // Afterwards lighting is set to TRUE whatever it was before.
  Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  WorldDraw(D3DPT_POINTLIST, &p);
  Device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void DrawApi::Line3DDraw(float x1, float y1, float z1, int r1, int g1, int b1, int a1, float u1,
                         float v1, float x2, float y2, float z2, int r2, int g2, int b2, int a2,
                         float u2, float v2) {
  if (!Device) return;
  const WorldVertex line[2] = {World(x1, y1, z1, 0, 0, 0, r1, g1, b1, a1, u1, v1),
                               World(x2, y2, z2, 0, 0, 0, r2, g2, b2, a2, u2, v2)};
  ImmediateFlush();
  Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  WorldDraw(D3DPT_LINELIST, line);
  Device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Lighting stays as the device has it, so the corners' normals and colours are used as the current
// lighting state decides.
void DrawApi::Triangle3DDraw(const Corner3D& c1, const Corner3D& c2, const Corner3D& c3) {
  if (!Device) return;
  const WorldVertex t[3] = {World(c1.x, c1.y, c1.z, c1.nx, c1.ny, c1.nz, c1.r, c1.g, c1.b, c1.a, c1.u, c1.v),
                            World(c2.x, c2.y, c2.z, c2.nx, c2.ny, c2.nz, c2.r, c2.g, c2.b, c2.a, c2.u, c2.v),
                            World(c3.x, c3.y, c3.z, c3.nx, c3.ny, c3.nz, c3.r, c3.g, c3.b, c3.a, c3.u, c3.v)};
  WorldDraw(D3DPT_TRIANGLELIST, t);
}

void DrawApi::Quad3DDraw(const Corner3D& c1, const Corner3D& c2, const Corner3D& c3,
                         const Corner3D& c4) {
  // The quad is split along the diagonal from c1 to c3 into the triangles c1 c2 c3 and c1 c3 c4.
  Triangle3DDraw(c1, c2, c3);
  Triangle3DDraw(c1, c3, c4);
}

// --- state helpers ---

void DrawApi::RenderStateDefaultSet() {
  if (!Device) return;
  // Pending 2D primitives are drawn under the states they were given with before the defaults
  // replace those states.
  ImmediateFlush();
  Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  Device->SetRenderState(D3DRS_ZENABLE, TRUE);
  Device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  Device->SetRenderState(D3DRS_ALPHAREF, 1);
  Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  Device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// Only modes 1 to 5 change anything. Any other mode returns before the flush and leaves the device
// untouched.
void DrawApi::FillModeSet(int32_t mode) {
  if (!Device) return;
  DWORD fill;
  DWORD shade = D3DSHADE_GOURAUD;
  switch (mode) {
    case 1: fill = D3DFILL_POINT; break;
    case 2: fill = D3DFILL_WIREFRAME; break;
    // Mode 3 is the only one that shades flat; 4 and 5 are both solid with Gouraud shading, so
    // mode 5 looks like mode 4 to the device.
    case 3: fill = D3DFILL_SOLID; shade = D3DSHADE_FLAT; break;
    case 4:
    case 5: fill = D3DFILL_SOLID; break;
    default: return;
  }
  ImmediateFlush();
  Device->SetRenderState(D3DRS_FILLMODE, fill);
  Device->SetRenderState(D3DRS_SHADEMODE, shade);
}

void DrawApi::WorldMatrixSet(float x, float y, float z, float rx, float ry, float rz, float sx,
                             float sy, float sz) {
  if (!Device) return;
  Mat4 world;
  KX.Mat_EulerSRT(&world, x, y, z, rx, ry, rz, sx, sy, sz);
  // Pending 2D primitives are drawn before the transform changes, as with every other state change
  // the library makes.
  ImmediateFlush();
  Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
}

}  // namespace KXL
