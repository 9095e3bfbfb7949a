// Camera, projection and screen helpers the device layer and the renderer
// use. The API operations themselves (CameraPosSet, CameraTargetSet,
// ViewMatrixUpdate, BackColorSet, ScreenPosGet, ScreenShotSave,
// WindowWidthGet/HeightGet, WindowSizeUpdate) are methods of KX (kxlib/kx.h).
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "kxlib/math.h"

namespace KXL {

// Projection of the library: left-handed perspective, vertical field of view
// pi/4, near 0.1, far 65000.
constexpr float kProjectionFov = 3.14159265358979323846f / 4.0f;
constexpr float kProjectionNear = 0.1f;
constexpr float kProjectionFar = 65000.0f;

// The projection matrix for a back buffer of width x height (a zero height
// counts as 1, so the aspect stays finite).
void ProjectionMatrixBuild(Mat4* out, uint32_t width, uint32_t height);
// Sets that projection as `device`'s projection transform; does nothing
// without a device. Also done by its device resource whenever the device
// objects are restored (after creation and after every reset).
void ProjectionSet(IDirect3DDevice9* device, uint32_t width, uint32_t height);
class DeviceResource;
DeviceResource& ProjectionResource();

// Reads the description of back buffer 0 of the device; false without a
// device or when the back buffer cannot be had.
bool BackBufferDescRead(D3DSURFACE_DESC* out);

// Screen position of world point (x, y, z) under world x view x projection
// `wvp` in a viewport of `width` x `height` pixels: x and y in pixels from the
// viewport's corner, z the clip-space depth (not divided by w). A point whose
// w is 0 has no screen position and gives (0, 0, 0). A point behind the eye
// (w < 0) comes out mirrored through the centre.
Vec3 ProjectToScreen(const Mat4& wvp, float width, float height, float x, float y, float z);

}  // namespace KXL
