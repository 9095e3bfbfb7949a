// Immediate drawing of the API object: 2D primitives on the 1280 x 720 base
// screen, 3D primitives in world space, the blend type of quads and sprites,
// the render-state helpers, and the screen-text queue.
//
// All of it is for the main thread between BeginScene and EndScene, which in
// practice means inside the frame (a program's UserDraw). Small 2D primitives
// are gathered into batches and drawn together; what is on screen is the same
// as if each had been drawn at once, in call order.
#pragma once

#include <cstdint>

namespace KXL {

// The vertex of immediate 2D drawing (pre-transformed: FVF XYZRHW | DIFFUSE |
// TEX1, stride 28).
struct ScreenVertex {
  float x, y;  // back-buffer pixels
  float z;     // always 0
  float rhw;   // always 1
  uint32_t Color;  // ARGB
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex is 28 bytes");
constexpr uint32_t kScreenVertexFvf = 0x144;

// The vertex of immediate 3D drawing and of unbuffered model drawing (FVF XYZ |
// NORMAL | DIFFUSE | SPECULAR | TEX1, stride 40).
struct WorldVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t Color;     // ARGB
  uint32_t Specular;  // 0 for the immediate primitives
  float u, v;
};
static_assert(sizeof(WorldVertex) == 40, "WorldVertex is 40 bytes");
constexpr uint32_t kWorldVertexFvf = 0x1D2;

// Blend types of BlendTypeSet.
constexpr int32_t kBlendAlpha = 0;     // ADD, SRCALPHA, INVSRCALPHA
constexpr int32_t kBlendAdd = 1;       // ADD, SRCALPHA, ONE
constexpr int32_t kBlendSubtract = 2;  // REVSUBTRACT, SRCALPHA, ONE
constexpr int32_t kBlendOneOne = 3;    // ADD, ONE, ONE

// One corner of a 3D triangle or quad: position, normal, colour (low 8 bits
// of each channel count), texture coordinates.
struct Corner3D {
  float x, y, z;
  float nx, ny, nz;
  int32_t r, g, b, a;
  float u, v;
};

// The screen effect that ends each frame of the shader path (shader mode of
// LibConfig): the composite picture is put on the back buffer through the
// technique of `Kind`. A program sets these fields on `KX`; the library
// never changes them after start-up.
enum ScreenEffectKind : int32_t {
  kScreenEffectScene = 0,       // the picture as it is
  kScreenEffectMonochrome = 1,  // its luminance
  kScreenEffectSepia = 2,       // its luminance, tinted brown
  kScreenEffectReverse = 3,     // 1 - colour
  kScreenEffectShade = 4,       // colours posterised to Op[0] steps (4 when Op[0] <= 0)
  kScreenEffectMosaic = 5,      // cells of Op[0] texels (16 when Op[0] <= 0)
  kScreenEffectYuraYura = 6,    // rows wavering in time
};
struct ScreenEffectSettingsData {
  int32_t Kind;  // a ScreenEffectKind; any other value keeps the last technique drawn
  float Factor;  // strength of the bloom (1.0 at start-up)
  float Op[3];   // the effect's operation values (0 at start-up)
};

// The drawing family of `KX`.
//
// 2D positions are ints on the base screen, multiplied by KX's screen scale
// (window size / base size, computed by TextFontCreate); colours are ints of
// which the low 8 bits count. None of the 2D primitives changes the texture:
// the one set on stage 0 at the call (or none) is used.
struct DrawApi {
  // One point; ignores the blend type.
  void PointDraw(int x, int y, int r, int g, int b, int a, float u, float v);
  // One line, or two vertices into the line batch while it is open (a full
  // batch of 10000 vertices is drawn and opened again); ignores the blend type.
  void LineDraw(int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,
                int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2);
  // One triangle; ignores the blend type.
  void TriangleDraw(int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,
                    int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2,
                    int x3, int y3, int r3, int g3, int b3, int a3, float u3, float v3);
  // Four corners in fan order (two triangles 0-1-2, 0-2-3), blended by the
  // blend type, which is then 0 again: a type set for one quad applies to it
  // alone.
  void QuadDraw(int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,
                int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2,
                int x3, int y3, int r3, int g3, int b3, int a3, float u3, float v3,
                int x4, int y4, int r4, int g4, int b4, int a4, float u4, float v4);
  // The outline of the rectangle (x1, y1)-(x2, y2) as four lines.
  void BoxDraw(int x1, int y1, int x2, int y2, int r, int g, int b, int a);
  // Opens the line batch (emptying it); LineBatchFlush draws what it holds as
  // one list of lines and closes it.
  void LineBatchBegin();
  void LineBatchFlush();

  // The blend type of the next QuadDraw (kBlend...). BlendTypeApply sets the
  // device's blend operation and factors from it; other values change nothing.
  void BlendTypeSet(int32_t type);
  int32_t BlendTypeGet() const;
  void BlendTypeApply();

  // 3D primitives in world space under the current world transform. Points
  // and lines are drawn unlit (lighting is on afterwards, whatever it was);
  // triangles and quads leave lighting as it is.
  void Point3DDraw(float x, float y, float z, int r, int g, int b, int a, float u, float v);
  void Line3DDraw(float x1, float y1, float z1, int r1, int g1, int b1, int a1, float u1, float v1,
                  float x2, float y2, float z2, int r2, int g2, int b2, int a2, float u2, float v2);
  void Triangle3DDraw(const Corner3D& c1, const Corner3D& c2, const Corner3D& c3);
  // Triangles (1, 2, 3) and (1, 3, 4).
  void Quad3DDraw(const Corner3D& c1, const Corner3D& c2, const Corner3D& c3, const Corner3D& c4);

  // The library's default render, sampler and stage states.
  void RenderStateDefaultSet();
  // By material draw mode: 1 points, 2 wireframe, 3 solid flat, 4 and 5 solid
  // Gouraud; any other mode (0 = hidden) changes nothing.
  void FillModeSet(int32_t mode);
  // World transform := Mat_EulerSRT of the arguments; angles in degrees.
  void WorldMatrixSet(float x, float y, float z, float rx, float ry, float rz, float sx, float sy,
                      float sz);
};

// The screen-text family of `KX`.
struct TextApi {
  // Queues printf-style text at base-screen (x, y) in the current text colour
  // and size (TextScale); at most 255 characters are kept. Does nothing while
  // updates are not allowed. The queue is drawn and emptied by the next frame.
  void TextDraw(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Makes the screen-text font for `size` and recomputes the screen scale.
  void TextFontCreate(float size);
};

}  // namespace KXL
