// The shadows of the fixed-function frame, drawn after the render lists in
// this order: blobs, planar shadows, stencil volumes. Each walks the 3D
// objects and draws, in the object's world space, the shadow its model's
// ShadowKind asks for; models that are not ready to draw cast nothing.
//
// Device objects: the blob texture ("<DataFolder>\System\shadow2d.png",
// loaded at the first blob, tried once per device: a file that does not
// load is logged and its blobs are left out) and the darkening quad's vertex
// buffer (made by the first volume pass). Both are in the managed pool, so
// they outlive a reset; the device resource lets them go with the device,
// and a new device makes them again on first use.
//
// Main thread, inside the frame under the LibraryLock; ShadowQuadUpdate also
// from the window-size update and ShadowColorSet.
#pragma once

#include <cstdint>

#include "render/shadow_geometry.h"
#include "render/shadow_volume.h"

namespace KXL {

// The blob shadows of models of kind 1 or 11: a square under each object,
// textured with the blob texture.
void BlobShadowDraw();
// The shadows of models of kind 2 or 21: each model flattened onto its plane
// y = ShadowHeight in opaque black; their polygons are counted.
void PlanarShadowDraw();
// The stencil volumes of models of kind 3, when ShadowVolumesEnabled: the
// volumes built (ShadowVolumeBuild), counted into the stencil buffer
// (ShadowStencilPass, one pass over both sides where the device can count
// both at once, two passes otherwise) and the darkening quad drawn where
// the count is not 0 (ShadowQuadDraw). Without a stencil buffer or with
// a device class of 0 nothing is drawn; the first frame that has a caster
// then logs it, once until volumes are drawn again.
void ShadowVolumeRender();

// The shadows' step of the shader frame. There the shadow map shades every
// model drawn: what lies behind a model as the light sees it goes towards
// the shadow colour. The blob, planar and volume steps belong to the
// fixed-function frame (a blob or a planar shadow would darken the ground a
// second time, and the volumes count in the back buffer's stencil, which the
// shader targets' depth does not have), so a model that asks for one of
// them casts the shadow map's shadow instead; the first shader frame that
// places such a model says so, once for the device.
void ShadowsInShaderMode();

// The device counts stencil shadows: its class (GPU_Info.GeForce) is above
// 0, the program asked for the stencil buffer, and the depth buffer in use
// has stencil bits.
bool ShadowVolumesEnabled();
// The steps of ShadowVolumeRender.
void ShadowVolumeBuild();
void ShadowStencilPass(bool two_sided);
void ShadowQuadDraw();
// The volumes of the last build.
const ShadowVolumeTable& ShadowVolumes();

// Refills the darkening quad for the window size and the shadow colour
// (Scene.ShadowColor); nothing while the quad does not exist.
void ShadowQuadUpdate();

// The device resource of the blob texture and the quad.
class DeviceResource;
DeviceResource& ShadowsResource();

}  // namespace KXL
