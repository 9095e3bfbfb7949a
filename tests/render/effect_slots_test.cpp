// Effect slots, shader targets and render-target slots on the library's own
// window and device: the load order and its one "ERROR" box per marking, the
// release and marking around every device reset, the shader targets made
// again on the shader frame after a reset, and the shadow map's formats.
#include "render/effect_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"
#include "render/frame_fixture.h"
#include "support/d3d_fixture.h"
#include "support/log_capture.h"

namespace KXL {
namespace {

using kxtest::Capture;

// A test of its own window and device, with the data folder pointed where
// the test says and put back afterwards.
class EffectSlots : public kxtest::FrameTest {
 protected:
  void SetUp() override {
    std::memcpy(saved_folder_, KX.DataFolder, sizeof saved_folder_);
    kxtest::FrameTest::SetUp();
  }
  void TearDown() override {
    KX.LibConfig.ShaderMode = 0;
    kxtest::FrameTest::TearDown();
    std::memcpy(KX.DataFolder, saved_folder_, sizeof saved_folder_);
  }
  // The build's data folder, which holds every effect as source and as .fxo.
  static void DataFolderOfBuild() { FolderSet(kxtest::ExeFolderGet() + "\\Data"); }
  // A folder without a System/HLSL folder.
  static void DataFolderEmpty() { FolderSet(kxtest::ExeFolderGet() + "\\no_such_data"); }
  static void FolderSet(const std::string& folder) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", folder.c_str());
  }
  static std::string PathOf(const char* file) {
    return std::string(KX.DataFolder) + "/System/HLSL/" + file;
  }

  char saved_folder_[sizeof KX.DataFolder] = {};
};

TEST_F(EffectSlots, AMissingEffectShowsOneBoxPerMarkingAndStaysEmpty) {
  DataFolderEmpty();
  Capture capture;
  // A new device marks every slot.
  ASSERT_EQ(EffectSlotGet(kEffectBone).reload, 1);

  EffectSlotLoad(kEffectBone, "Bone", true);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  const Capture::Box& box = capture.Boxes()[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.caption, "ERROR");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
  // The loader returns no text for a missing file: the last path tried.
  EXPECT_EQ(box.text, PathOf("Bone.fxo"));
  EXPECT_EQ(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_EQ(EffectSlotGet(kEffectBone).reload, 0);

  EffectSlotLoad(kEffectBone, "Bone", true);
  EXPECT_EQ(capture.Boxes().size(), 1u);

  // A reset marks the slot again: one more box, and again only one.
  ASSERT_EQ(DeviceReset(), S_OK);
  EffectSlotLoad(kEffectBone, "Bone", true);
  EffectSlotLoad(kEffectBone, "Bone", true);
  EXPECT_EQ(capture.Boxes().size(), 2u);
  EXPECT_EQ(EffectSlotGet(kEffectBone).effect, nullptr);
  // Slots are marked one by one: the others still wait for their load.
  EXPECT_EQ(EffectSlotGet(kEffectHlsl2D).reload, 1);
}

// Wine compiles no effect source, so a .fx fails with the compiler's text
// and the .fxo beside it is what loads; the precompiled file is tried only
// when asked for.
TEST_F(EffectSlots, SourceThenPrecompiledOnlyWhenAsked) {
  // A data folder holding only the source of HLSL_2D.
  const std::string source_only = kxtest::ExeFolderGet() + "\\effects_source_only";
  const std::string hlsl = source_only + "\\System\\HLSL";
  CreateDirectoryA(source_only.c_str(), nullptr);
  CreateDirectoryA((source_only + "\\System").c_str(), nullptr);
  CreateDirectoryA(hlsl.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((kxtest::ExeFolderGet() + "\\Data\\System\\HLSL\\HLSL_2D.fx").c_str(),
                        (hlsl + "\\HLSL_2D.fx").c_str(), FALSE));

  struct Case {
    bool source_only;
    int slot;
    const char* name;
    bool try_precompiled;
    bool loads;
  };
  const Case cases[] = {
      {false, kEffectBone, "Bone", true, true},
      {false, kEffectBumpGround, "BumpGround", true, true},
      {false, kEffectHlsl2D, "HLSL_2D", false, false},
      // No .fxo to fall back on: the box still shows the compiler's text.
      {true, kEffectHlsl2D, "HLSL_2D", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.source_only ? " (source only)" : ""));
    if (c.source_only) {
      FolderSet(source_only);
    } else {
      DataFolderOfBuild();
    }
    EffectSlotGet(c.slot).reload = 1;
    Capture capture;
    EffectSlotLoad(c.slot, c.name, c.try_precompiled);
    EXPECT_EQ(EffectSlotGet(c.slot).effect != nullptr, c.loads);
    if (c.loads) {
      EXPECT_TRUE(capture.Boxes().empty());
      continue;
    }
    ASSERT_EQ(capture.Boxes().size(), 1u);
    const std::string& text = capture.Boxes()[0].text;
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, PathOf("HLSL_2D.fx"));
    EXPECT_NE(text, PathOf("HLSL_2D.fxo"));
  }
  DeleteFileA((hlsl + "\\HLSL_2D.fx").c_str());
  RemoveDirectoryA(hlsl.c_str());
  RemoveDirectoryA((source_only + "\\System").c_str());
  RemoveDirectoryA(source_only.c_str());
}

// The box seam of the order test: how many log lines were there when the box
// opened.
size_t g_lines_at_box = 0;
const Capture* g_capture = nullptr;
int BoxAfterLines(HWND, const char*, const char*, UINT) {
  g_lines_at_box = g_capture->Lines().size();
  return IDOK;
}

TEST_F(EffectSlots, OnlyAFailedHlsl3DLogsItsLineAndBeforeTheBox) {
  DataFolderEmpty();
  const char kLine[] = "*** ERROR *** HLSL_3D.fxo";
  Capture capture;
  g_capture = &capture;
  g_lines_at_box = 0;
  seams::MessageBoxSet(BoxAfterLines);
  EffectSlotLoad(kEffectHlsl3D, "HLSL_3D", true);
  EXPECT_EQ(kxtest::LinesEqual(capture, kLine), 1);
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines().back(), kLine);
  EXPECT_EQ(g_lines_at_box, capture.Lines().size());

  g_lines_at_box = 0;
  EffectSlotLoad(kEffectHlsl2D, "HLSL_2D", true);
  EXPECT_EQ(kxtest::LinesEqual(capture, kLine), 1);
  EXPECT_EQ(g_lines_at_box, capture.Lines().size());  // the box did open
  seams::MessageBoxSet(nullptr);
}

TEST_F(EffectSlots, EveryResetReleasesWhatLivesOnTheDeviceAndMarksTheSlots) {
  DataFolderOfBuild();
  Capture capture;
  EffectSlotLoad(kEffectBone, "Bone", true);
  ASSERT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
  ShaderTargetsMade = 1;
  ShaderTargetsCreate();
  ASSERT_NE(ShaderTargetsGet().texture[0], nullptr);

  // The way LibInit resets a windowed device. Default-pool targets alive
  // across the reset would make it fail.
  KX.AntiAliasSet(0);
  EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(DeviceLost, 0);
  for (int slot = 0; slot < kEffectSlotCount; ++slot) {
    EXPECT_EQ(EffectSlotGet(slot).reload, 1) << slot;
    EXPECT_EQ(EffectSlotGet(slot).effect, nullptr) << slot;
  }
  EXPECT_EQ(ShaderTargetsMade, 0);
  EXPECT_EQ(ShaderTargetsGet().texture[0], nullptr);
  EXPECT_EQ(ShaderTargetsGet().shadow_map, nullptr);
  EXPECT_EQ(ShaderTargetsGet().cube, nullptr);
  EXPECT_EQ(ShaderTargetsGet().blank, nullptr);
  EXPECT_EQ(RenderTargetSlotGet(0).flag, 1);

  // The slot loads again after the reset.
  EffectSlotLoad(kEffectBone, "Bone", true);
  EXPECT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
}

// The top-left texel of a target is opaque black.
bool TargetIsOpaqueBlack(IDirect3DSurface9* target) {
  IDirect3DSurface9* copy = nullptr;
  bool black = false;
  if (SUCCEEDED(Device->CreateOffscreenPlainSurface(1024, 1024, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr)) &&
      SUCCEEDED(Device->GetRenderTargetData(target, copy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      black = *static_cast<const uint32_t*>(locked.pBits) == 0xFF000000u;
      copy->UnlockRect();
    }
  }
  if (copy) copy->Release();
  return black;
}

TEST_F(EffectSlots, TheShaderFrameMakesTheTargetsOncePerDevice) {
  const std::vector<std::string> made = {"Shader 初期化", "Shader TexSize 1024×1024",
                                         "ShadowMap D3DFMT_R32F"};
  DataFolderOfBuild();  // the frame draws through the effects
  KX.LibConfig.ShaderMode = 1;
  Capture capture;
  Frame([] {});
  EXPECT_EQ(capture.Lines(), made);
  EXPECT_EQ(ShaderTargetsMade, 1);
  const ShaderTargets& t = ShaderTargetsGet();
  EXPECT_EQ(t.width, 1024);
  EXPECT_EQ(t.height, 1024);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(t.surface[i], nullptr) << i;
    D3DSURFACE_DESC desc;
    t.surface[i]->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  }
  // Without bloom nothing draws into target 2: it shows how it was made.
  EXPECT_TRUE(TargetIsOpaqueBlack(t.surface[2]));
  ASSERT_NE(t.shadow_surface, nullptr);
  D3DSURFACE_DESC shadow;
  t.shadow_surface->GetDesc(&shadow);
  EXPECT_EQ(shadow.Format, D3DFMT_R32F);
  EXPECT_NE(t.depth, nullptr);
  EXPECT_NE(t.shadow_depth, nullptr);
  EXPECT_NE(t.cube, nullptr);
  ASSERT_NE(t.blank, nullptr);
  D3DSURFACE_DESC blank;
  t.blank->GetLevelDesc(0, &blank);
  EXPECT_EQ(blank.Width, 1u);

  capture.Clear();
  Frame([] {});
  EXPECT_TRUE(capture.Lines().empty());

  ASSERT_EQ(DeviceReset(), S_OK);
  capture.Clear();
  Frame([] {});
  EXPECT_EQ(capture.Lines(), made);
  EXPECT_NE(ShaderTargetsGet().shadow_surface, nullptr);
}

TEST_F(EffectSlots, TheShadowMapFallsBackToR16FThenToNone) {
  struct Case {
    bool r32f, r16f;
    std::vector<std::string> lines;
    D3DFORMAT made;  // D3DFMT_UNKNOWN: none
  };
  const Case cases[] = {
      {true, true, {"ShadowMap D3DFMT_R32F"}, D3DFMT_R32F},
      {false, true, {"ShadowMap D3DFMT_R32F", "ShadowMap D3DFMT_R16F"}, D3DFMT_R16F},
      {false, false, {"ShadowMap D3DFMT_R32F", "ShadowMap D3DFMT_R16F", "ShadowMap 未対応"}, D3DFMT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.size());
    Capture capture;
    IDirect3DTexture9* map = ShadowMapCreate([&c](D3DFORMAT format) -> IDirect3DTexture9* {
      if ((format == D3DFMT_R32F && !c.r32f) || (format == D3DFMT_R16F && !c.r16f)) return nullptr;
      IDirect3DTexture9* texture = nullptr;
      Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr);
      return texture;
    });
    EXPECT_EQ(capture.Lines(), c.lines);
    if (c.made == D3DFMT_UNKNOWN) {
      EXPECT_EQ(map, nullptr);
      continue;
    }
    ASSERT_NE(map, nullptr);
    D3DSURFACE_DESC desc;
    map->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.made);
    map->Release();
  }
}

}  // namespace
}  // namespace KXL
