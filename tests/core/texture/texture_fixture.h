// The shared fixture of the texture loader and texture table tests: a small
// device of their own, a folder for the image files they write, and the
// loader's log line.
#pragma once

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/d3d_fixture.h"
#include "support/image_fixtures.h"

namespace kxtest {

using KXL::KX;
using KXL::Scene;

constexpr char kDir[] = "texture_fixtures";

inline std::string Path(const char* name) { return std::string(kDir) + "\\" + name; }

inline std::string ErrorLine(const std::string& file) { return "*** ERROR *** " + file + " Loadできませんでした。"; }

// What D3DX's point filter makes of the picture on a W x H surface: the
// reference for the KXI stretch.
inline std::vector<uint32_t> D3dxPointStretch(const std::vector<uint32_t>& picture, UINT w, UINT h, UINT W, UINT H) {
  IDirect3DSurface9* surface = nullptr;
  std::vector<uint32_t> out;
  if (FAILED(KXL::Device->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                                      nullptr)))
    return out;
  RECT source = {0, 0, LONG(w), LONG(h)};
  if (SUCCEEDED(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, picture.data(), D3DFMT_A8R8G8B8, w * 4,
                                          nullptr, &source, D3DX_FILTER_POINT, 0))) {
    D3DLOCKED_RECT locked;
    surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    out.resize(size_t(W) * H);
    for (UINT y = 0; y < H; ++y)
      std::memcpy(&out[size_t(y) * W], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, W * 4);
    surface->UnlockRect();
  }
  surface->Release();
  return out;
}

class TextureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KX.LogWindowCreate();
    _mkdir(kDir);
    d3d_ = new D3DFixture(64, 64);
  }
  static void TearDownTestSuite() {
    // The library keeps table textures to the end; here they go before the
    // device, so that nothing of the device outlives the suite.
    for (int32_t id = 0; id < Scene.TextureTable.Size(); ++id) {
      KXL::TextureSlot* slot = Scene.TextureTable.SlotGet(id);
      if (slot->Texture) slot->Texture->Release();
      Scene.TextureTable.LoadSet(id, nullptr, slot->Info);
    }
    delete d3d_;
    d3d_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(d3d_->Ok()); }

  static inline D3DFixture* d3d_ = nullptr;
};

}  // namespace kxtest
