// The device side of immediate drawing (the API is DrawApi in kxlib/draw.h):
// the pending batch of 2D primitives and the states the library sets with it.
//
// Batched primitives are drawn when the drawing state changes through the
// library (the blend and state helpers, the 3D primitives, text, the end of
// the overlay). Library code that changes device state between 2D
// primitives, or draws by other means, calls ImmediateFlush first. The
// stage-0 texture is the exception: each run remembers the texture its
// primitives came with, so setting it through ImmediateTextureSet (as the
// texture draws and TextureStageSet do) needs no flush.
// Main thread only.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace KXL {

// Draws every pending 2D primitive.
void ImmediateFlush();
// Drops pending primitives without drawing them (primitives given outside a
// scene, which Direct3D would not have drawn either); the line batch keeps
// what it holds until its flush. The frame calls it before it starts.
void ImmediateDiscard();
// Draw calls the 2D primitives have made since the start (for tests and
// benchmarks of the batching).
uint32_t ImmediateDrawCalls();

// Sets stage 0's texture for the 2D primitives that follow; those pending
// keep the texture they came with.
void ImmediateTextureSet(IDirect3DBaseTexture9* texture);

}  // namespace KXL
