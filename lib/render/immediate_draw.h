// The device side of immediate drawing (the API is DrawApi in kxlib/draw.h):
// the pending batch of 2D primitives and the states the library sets with it.
//
// Batched primitives are drawn when the drawing state changes through the
// library (texture draws, TextureStageSet, the blend and state helpers, the
// 3D primitives, text, the end of the overlay). Library code that changes
// other device state between 2D primitives, or draws by other means, calls
// ImmediateFlush first; the stage-0 texture is the one state that needs no
// flush (each batch remembers the texture its primitives came with).
// Main thread only.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace KXL {

// Draws every pending 2D primitive.
void ImmediateFlush();
// Drops pending primitives without drawing them (primitives given outside a
// scene, which Direct3D would not have drawn either), and closes the line
// batch. The frame calls it before it starts.
void ImmediateDiscard();
// Draw calls the 2D primitives have made since the start (for tests and
// benchmarks of the batching).
uint32_t ImmediateDrawCalls();

// Sets stage 0's texture after drawing what is pending under another one.
void ImmediateTextureSet(IDirect3DBaseTexture9* texture);

}  // namespace KXL
