// Drawing through a D3DX effect on the tests' device and reading the
// picture back, for the effect build's device tests.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/colour_near.h"
#include "support/d3d_fixture.h"

namespace kxtest {

struct ComRelease {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
template <class T>
using Com = std::unique_ptr<T, ComRelease>;

// The effect in `binary`; null, with the loader's result added to the test's
// failures, when D3DX refuses it.
inline Com<ID3DXEffect> EffectCreate(IDirect3DDevice9* device, const std::vector<uint8_t>& binary) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXCreateEffect(device, binary.data(), UINT(binary.size()), nullptr, nullptr, 0, nullptr,
                                      &effect, &errors);
  if (FAILED(hr)) ADD_FAILURE() << "D3DXCreateEffect: " << std::hex << hr;
  if (errors) errors->Release();
  return Com<ID3DXEffect>(effect);
}

// Clears the back buffer to `clear`, then runs every pass of `technique`
// with `draw` inside each; false when a step of the effect fails.
inline bool TechniqueDraw(IDirect3DDevice9* device, ID3DXEffect* effect, const char* technique,
                          const std::function<void()>& draw, D3DCOLOR clear = 0xFF000000) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
  if (FAILED(device->BeginScene())) return false;
  bool ok = SUCCEEDED(effect->SetTechnique(technique));
  UINT passes = 0;
  ok = ok && SUCCEEDED(effect->Begin(&passes, 0));
  for (UINT p = 0; ok && p < passes; ++p) {
    ok = SUCCEEDED(effect->BeginPass(p));
    if (ok) {
      draw();
      effect->EndPass();
    }
  }
  if (passes) effect->End();
  device->EndScene();
  return ok;
}

// The back buffer as 0xRRGGBB values, row by row.
class Picture {
 public:
  explicit Picture(IDirect3DDevice9* device) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
    Com<IDirect3DSurface9> back_owner(back);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
      return;
    Com<IDirect3DSurface9> copy_owner(copy);
    D3DLOCKED_RECT locked;
    if (FAILED(device->GetRenderTargetData(back, copy)) || FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
      return;
    width_ = int(desc.Width);
    height_ = int(desc.Height);
    pixels_.resize(size_t(width_) * height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        pixels_[size_t(y) * width_ + x] =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x] &
            0xFFFFFF;
    copy->UnlockRect();
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t At(int x, int y) const { return pixels_.at(size_t(y) * width_ + x); }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

// Formats a colour for messages.
inline std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof(text), "%06X", unsigned(c));
  return text;
}

// A managed A8R8G8B8 texture of width x height texels given row by row.
inline Com<IDirect3DTexture9> TextureMake(IDirect3DDevice9* device, UINT width, UINT height,
                                          const std::vector<uint32_t>& argb) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    for (UINT y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &argb[size_t(y) * width], width * 4);
    texture->UnlockRect(0);
  }
  return Com<IDirect3DTexture9>(texture);
}

// A vertex of the quads drawn through vertex shaders: XYZ | DIFFUSE | TEX1.
struct QuadVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The square [-1, 1]^2 at z 0.5, clockwise as seen from -z, with uv 0..1
// from the top left, drawn as a triangle fan.
inline void QuadDraw(IDirect3DDevice9* device, D3DCOLOR colour = 0xFFFFFFFF) {
  const QuadVertex quad[4] = {{-1, 1, 0.5f, colour, 0, 0},
                              {1, 1, 0.5f, colour, 1, 0},
                              {1, -1, 0.5f, colour, 1, 1},
                              {-1, -1, 0.5f, colour, 0, 1}};
  device->SetFVF(kQuadFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex));
}

// A vertex of pre-transformed screen quads: XYZRHW | DIFFUSE | TEX1.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

// A quad over the whole width x height target with uv 0..1.
inline void ScreenQuadDraw(IDirect3DDevice9* device, float width, float height) {
  const ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                {width, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                {width, height, 0, 1, 0xFFFFFFFF, 1, 1},
                                {0, height, 0, 1, 0xFFFFFFFF, 0, 1}};
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
}

// A suite of effect tests on one kSize x kSize device. Each test starts with
// lighting and depth off, the default culling and no textures.
class EffectDeviceTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  static void SetUpTestSuite() { d3d_ = new D3DFixture(kSize, kSize); }
  static void TearDownTestSuite() {
    delete d3d_;
    d3d_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(d3d_->Ok());
    device_ = d3d_->Device();
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetVertexDeclaration(nullptr);
  }
  void TearDown() override {
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
  }

  // The library's effect file `name` (e.g. "Bone") in the data folder.
  static std::string DataPath(const char* name, const char* extension) {
    return std::string("Data\\System\\HLSL\\") + name + extension;
  }
  // The effect as the library loads it: from the source where D3DX compiles
  // effects (Windows), else from the built binary beside it (Wine). Null,
  // with a failure, when neither loads.
  Com<ID3DXEffect> Load(const char* name) {
    ID3DXEffect* effect = nullptr;
    for (const char* extension : {".fx", ".fxo"})
      if (SUCCEEDED(D3DXCreateEffectFromFileA(device_, DataPath(name, extension).c_str(), nullptr, nullptr,
                                              D3DXSHADER_DEBUG, nullptr, &effect, nullptr)))
        return Com<ID3DXEffect>(effect);
    ADD_FAILURE() << name << " loads neither as source nor as binary";
    return nullptr;
  }

  // Runs `technique` with `draw` in each pass and returns the picture.
  Picture Draw(ID3DXEffect* effect, const char* technique, const std::function<void()>& draw) {
    EXPECT_TRUE(TechniqueDraw(device_, effect, technique, draw));
    return Picture(device_);
  }

  static inline D3DFixture* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

}  // namespace kxtest
