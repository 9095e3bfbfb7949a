// The bump-mapped ground of draw type BUMPGROUND: a fixed mesh from the data
// folder ("BumpGround\BumpGround.x") with its ground picture and normal map,
// drawn through "BumpGround.fx" (effect slot 4, technique "RenderScene")
// under a light that circles by itself, in place of every material of a
// model of that type. Main thread, inside the frame.
#pragma once

#include "render/draw_types.h"

namespace KXL {

// The ground's record: 1 once everything loaded, and the time of its light,
// raised by 0.01 at every draw.
struct BumpGroundState {
  uint8_t ready;
  float time;
};
const BumpGroundState& BumpGroundStateGet();

// Loads what is still missing of the ground's picture ("BumpGround.jpg"),
// normal map ("BumpGroundNormal.tga") and mesh with its materials' textures,
// relative to the data folder. A picture that does not load logs
// "*** Load Error *** <name>", anything else "*** Init Error ***
// BUMP_GROUND()"; the ground is ready only when all three loaded, so the next
// draw tries again.
void BumpGroundInit();

// Draws the ground's mesh, subset by subset, under the device's transforms:
// through the effect, or, while slot 4 has none (its box said so), with the
// ground picture through the fixed function.
void BumpGroundDraw();

// The `draw` column of BUMPGROUND: a marked slot 4 is loaded first from the
// data folder beside the executable (which becomes the data folder again);
// then the ground is loaded while it is not ready, and drawn once it is. In
// a pass that writes other values than the shaded colour (the renderer's
// colour_pass 0: the shader frame's shadow map, depth of field and glow)
// the mesh's triangles go to that pass's shaders as a model's drawn from
// its arrays do, in their material's colour with the ground picture, when
// the pass draws the entry's material; the ground's light does not move.
void BumpGroundMaterialDraw(const MaterialDrawCall& call);

// Lets go of everything the ground loaded (it loads again at its next draw),
// and the device resource that does so before the device is released.
void BumpGroundRelease();
class DeviceResource;
DeviceResource& BumpGroundResource();

}  // namespace KXL
