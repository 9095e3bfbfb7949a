// Camera, view and screen operations of KX.
#include "core/display/camera.h"

#include <d3dx9.h>

#include <cstdio>
#include <cstring>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/display/display_host.h"
#include "core/media/media.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

namespace KXL {

// ProjectionMatrixBuild and ScreenPosGet treat Mat4 as D3DXMATRIX through casts and a byte copy,
// so a layout change breaks the build instead of the transforms.
static_assert(sizeof(Mat4) == sizeof(D3DXMATRIX), "Mat4 is laid out as D3DXMATRIX");

void ProjectionMatrixBuild(Mat4* out, uint32_t width, uint32_t height) {
  // Example: an 800×600 back buffer gives an aspect of 1.333; a height of 0 divides by 1, so the
  // aspect becomes the width instead of infinity.
  const float aspect = static_cast<float>(width) / static_cast<float>(height ? height : 1);
  D3DXMatrixPerspectiveFovLH(reinterpret_cast<D3DXMATRIX*>(out), kProjectionFov, aspect,
                             kProjectionNear, kProjectionFar);
}

namespace {

// The device forgets its transforms at every reset: the projection follows
// the back buffer each time the device objects are restored.
struct ProjectionFollow : DeviceResource {
  // Uses the cached BackBufferDesc, which DeviceInit and ResetAttempt refresh before they restore
  // the device resources.
  HRESULT DeviceRestore(IDirect3DDevice9* device) override {
    ProjectionSet(device, BackBufferDesc.Width, BackBufferDesc.Height);
    return S_OK;
  }
};

}  // namespace

DeviceResource& ProjectionResource() {
  // Built on the first call and never freed, so every caller gets the same object and the
  // reference never dangles.
  static ProjectionFollow* const resource = new ProjectionFollow();
  return *resource;
}

void ProjectionSet(IDirect3DDevice9* device, uint32_t width, uint32_t height) {
  if (!device) return;
  Mat4 projection;
  ProjectionMatrixBuild(&projection, width, height);
  device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
}

bool BackBufferDescRead(D3DSURFACE_DESC* out) {
  if (!Device) return false;
  IDirect3DSurface9* back = nullptr;
  // A failed call yields no surface to release, so this returns before the Release below.
  if (FAILED(Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
  const bool ok = SUCCEEDED(back->GetDesc(out));
  back->Release();
  return ok;
}

Vec3 ProjectToScreen(const Mat4& m, float width, float height, float x, float y, float z) {
  // Row-vector product: (x, y, z, 1) times m, the Direct3D order.
  const float X = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  const float Y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  const float Z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
  const float W = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
  // A point in the eye's plane has no projection; dividing would give
  // infinities that callers then compare against screen bounds.
  if (W == 0.0f) return Vec3{0, 0, 0};
  const float half_w = width * 0.5f, half_h = height * 0.5f;
  // Example: in 800×600, X/W = 0 and Y/W = 0 give (400, 300); X/W = 1 and Y/W = 1 give (800, 0).
  // The y axis flips because clip y points up and screen y points down.
  return Vec3{(X / W + 1.0f) * half_w, (1.0f - Y / W) * half_h, Z};
}

void KXLib::CameraPosSet(float x, float y, float z) {
  Scene.Camera.Eye[0] = x;
  Scene.Camera.Eye[1] = y;
  Scene.Camera.Eye[2] = z;
  // The view is rebuilt at once, so setting the eye and then the target applies two views, the
  // first one mixing the new eye with the old target.
  ViewMatrixUpdate();
}

void KXLib::CameraTargetSet(float x, float y, float z) {
  Scene.Camera.LookAt[0] = x;
  Scene.Camera.LookAt[1] = y;
  Scene.Camera.LookAt[2] = z;
  ViewMatrixUpdate();
}

void KXLib::ViewMatrixUpdate() {
  // Without a device only the camera data change; a later call with a device applies them.
  if (!Device) return;
  const CameraData& c = Scene.Camera;
  const D3DXVECTOR3 eye(c.Eye[0], c.Eye[1], c.Eye[2]);
  const D3DXVECTOR3 at(c.LookAt[0], c.LookAt[1], c.LookAt[2]);
  const D3DXVECTOR3 up(c.Up[0], c.Up[1], c.Up[2]);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  Device->SetTransform(D3DTS_VIEW, &view);
}

void KXLib::BackColorSet(int32_t r, int32_t g, int32_t b) {
  // Stored as given, with no clamping to 0..255.
  BackColor[0] = r;
  BackColor[1] = g;
  BackColor[2] = b;
}

Vec3* KXLib::ScreenPosGet(Vec3* out, float x, float y, float z) {
  *out = Vec3{0, 0, 0};
  // Every early exit returns the zero point set just above.
  if (!Device) return out;
  D3DXMATRIX world, view, projection;
  D3DXMatrixIdentity(&world);
  // The world transform is forced to identity before it is read back, so the point is projected
  // from world space; the identity stays in force after the call.
  Device->SetTransform(D3DTS_WORLD, &world);
  D3DVIEWPORT9 viewport;
  if (FAILED(Device->GetViewport(&viewport))) return out;
  if (FAILED(Device->GetTransform(D3DTS_WORLD, &world)) ||
      FAILED(Device->GetTransform(D3DTS_VIEW, &view)) ||
      FAILED(Device->GetTransform(D3DTS_PROJECTION, &projection)))
    return out;
  // D3DX row-vector order: world first, then view, then projection.
  D3DXMATRIX wvp = world * view * projection;
  Mat4 m;
  static_assert(sizeof m == sizeof wvp, "both are 16 floats, row-major");
  std::memcpy(&m, &wvp, sizeof m);
  *out = ProjectToScreen(m, static_cast<float>(viewport.Width),
                         static_cast<float>(viewport.Height), x, y, z);
  return out;
}

void KXLib::ScreenShotSave(const char* name) {
  if (!Device || !name) return;
  char path[MAX_PATH];
  const int n = std::snprintf(path, sizeof(path), "%s\\%s", ExeFolder, name);
  if (n < 0 || n >= static_cast<int>(sizeof(path))) return;  // never a cut-off name
  IDirect3DSurface9* back = nullptr;
  if (FAILED(Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return;
  // Also refreshes the cached BackBufferDesc as a side effect.
  back->GetDesc(&BackBufferDesc);
  // The save's result is ignored, so a failed write leaves no file and reports nothing.
  D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, back, nullptr, nullptr);
  back->Release();
}

int32_t KXLib::WindowWidthGet() const { return WindowWidth; }
int32_t KXLib::WindowHeightGet() const { return WindowHeight; }

void KXLib::WindowSizeUpdate() {
  D3DSURFACE_DESC desc;
  // When the read fails, the cached sizes keep their old values and nothing downstream is resized.
  if (!BackBufferDescRead(&desc)) return;
  BackBufferDesc = desc;
  WindowWidth = static_cast<int32_t>(desc.Width);
  WindowHeight = static_cast<int32_t>(desc.Height);
  LogPrint("WindowSize %d×%d", WindowWidth, WindowHeight);
  // The new sizes are stored first, then the shadow quad and the media layer are updated.
  HostShadowQuadUpdate();
  MediaWindowResize(WindowWidth, WindowHeight);
}

}  // namespace KXL
