// What the window and the device do with the host record the app layer
// fills, and with nothing wired.
#include "core/display/display_host.h"

#include "app/lib_wiring.h"
#include "core/display/device_fixture.h"
#include "core/system/lib_scene.h"

namespace {

using KXL::KX;

class DisplayHostTest : public kxtest::DeviceTest {
 protected:
  void TearDown() override {
    KXL::LibWire();  // the record as every other test finds it
    KX.BackColor[0] = KX.BackColor[1] = KX.BackColor[2] = 0;
    kxtest::DeviceTest::TearDown();
  }
  // The back buffer filled with red, then the display's frame drawn into it.
  std::vector<uint32_t> FrameOverRed() {
    KXL::Device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0);
    KXL::HostFrameRender();
    return kxtest::BackBufferPixels();
  }
};

TEST_F(DisplayHostTest, TheWiredFrameIsTheLibrarysAndWithNothingWiredTheFrameIsBlack) {
  KX.BackColor[2] = 200;
  KXL::Light.FadeLevel = 1.0f;  // no fade over the library's frame
  std::vector<uint32_t> pixels = FrameOverRed();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels, 0x0000c8), 0u);

  KXL::DisplayHostSet(KXL::DisplayHost{});
  pixels = FrameOverRed();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels, 0x000000), 0u);
  EXPECT_FALSE(KXL::HostFrameRendering());
  EXPECT_TRUE(KXL::HostCloseAllowed());
  EXPECT_TRUE(KXL::HostDeviceChangeAllowed());
}

}  // namespace
