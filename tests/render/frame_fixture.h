// The frame fixture of the render tests: a window and device, one frame
// rendered by the library with a drawing of the test's own in UserDraw, and
// its pixels read back.
#pragma once

#include <d3dx9.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/display/device_fixture.h"
#include "render/scene_render.h"

namespace kxtest {

inline constexpr uint32_t Rgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// A window and device (kxtest::DeviceTest) with the library's frame, no fade, the screen scale of
// its back buffer, and a drawing of each test's own in UserDraw.
class FrameTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    KXL::Light.FadeLevel = 1.0f;
    KXL::KX.TextScale = 1.0f;
    KXL::KX.WindowSizeUpdate();  // the scale follows the back buffer
    KXL::KX.ScreenScaleOn = 1;
    KXL::KX.TextFontCreate(1.0f);
    KXL::KX.BlendTypeSet(0);
    Back(0, 0, 200);
    CurrentHooks().draw = [] { Drawing()(); };
  }
  void TearDown() override {
    Drawing() = [] {};
    DeviceTest::TearDown();
  }

  static std::function<void()>& Drawing() {
    static std::function<void()> drawing = [] {};
    return drawing;
  }
  static void Back(int r, int g, int b) {
    KXL::KX.BackColor[0] = r;
    KXL::KX.BackColor[1] = g;
    KXL::KX.BackColor[2] = b;
  }

  // Renders one frame with `drawing` and reads it back.
  void Frame(std::function<void()> drawing) {
    Drawing() = std::move(drawing);
    KXL::SceneRender();
    pixels_ = BackBufferPixels(&width_, &height_);
    ASSERT_FALSE(pixels_.empty());
  }
  // The pixel at back-buffer (x, y), and at a base-screen position.
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  uint32_t AtBase(int x, int y) const { return At(Sx(x), Sy(y)); }
  int Sx(int x) const { return static_cast<int>(static_cast<float>(x) * KXL::KX.ScreenScaleX); }
  int Sy(int y) const { return static_cast<int>(static_cast<float>(y) * KXL::KX.ScreenScaleY); }
  // True when the back-buffer pixel of base-screen (x, y) or one of its eight
  // neighbours has `rgb`: a one-pixel point or line at a scaled position may
  // fall on either side of a pixel edge.
  bool LitNear(int x, int y, uint32_t rgb) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = Sx(x) + dx, py = Sy(y) + dy;
        if (px >= 0 && py >= 0 && px < static_cast<int>(width_) && py < static_cast<int>(height_) &&
            At(px, py) == rgb)
          return true;
      }
    return false;
  }
  // Pixels other than `rgb` in the back-buffer rectangle [x0, x1) x [y0, y1).
  int OtherIn(int x0, int y0, int x1, int y1, uint32_t rgb) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) != rgb;
    return n;
  }

  // A texture-table slot holding a `w` x `h` texture whose texel (x, y) is
  // colour(x, y).
  int32_t TextureMake(UINT w, UINT h, const std::function<uint32_t(UINT, UINT)>& colour) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(KXL::Device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < w; ++x) row[x] = colour(x, y);
    }
    texture->UnlockRect(0);
    const int32_t id = KXL::Scene.TextureTable.Append();
    D3DXIMAGE_INFO info = {};
    info.Width = w;
    info.Height = h;
    KXL::Scene.TextureTable.LoadSet(id, texture, info);
    return id;
  }

  std::vector<uint32_t> pixels_;
  UINT width_ = 0, height_ = 0;
};

}  // namespace kxtest
